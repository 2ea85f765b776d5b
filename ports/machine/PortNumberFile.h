// The port-number file: $XDG_STATE_HOME/kelvora/ports (by default
// ~/.local/state/kelvora/ports), the COM numbers this machine's serial
// devices keep from one run to the next.
#pragma once

#include <functional>
#include <string>

#include "ports/machine/PortNumbering.h"

// Where the file lives for this user: the machine's shared folder when this
// user may write it (KELVORA_SHARED_STATE_DIR, by default the package's
// /var/lib/kelvora-update, mode 2775 for the dialout group), so that every
// user sees one number per device; else the user's own; "" when there is
// no home to keep it in.
std::string PortNumberFilePath();

enum class PortFileResult {
  Written,    // the records changed and are in the file
  Unchanged,  // the file holds the records already
  NotKept,    // the file could not be used: the records hold for this run only
};

inline constexpr int PORT_FILE_LOCK_WAIT_MS = 2000;  // for another program to finish with the file
inline constexpr int PORT_FILE_LOCK_RETRY_MS = 50;   // between two tries of the lock

// The pauses between tries of a lock that this process has made so far; the
// tests count them instead of timing the wait.
int PortFileLockPauses();

// Reads the file's records under a lock that other programs updating it
// take too, lets update add to them, and, when update says it did, puts the
// new text in place at once (a temporary file renamed over the old one).
// A missing file reads as empty. A file that cannot be used (a lock held
// longer than PORT_FILE_LOCK_WAIT_MS or given up for Ctrl-C, a file too
// large or unreadable, a symbolic link, a folder of another user, a place
// that cannot be written) costs the keeping: update still runs, the file is
// left as it was, and notice, when set, is told why in one line. What is
// written fits PORT_FILE_MAX_BYTES (FitPortNumbers), so it reads back.
PortFileResult UpdatePortNumberFile(const std::string& path, const std::function<bool(CPortNumbers& records)>& update,
                                    const std::function<void(const std::string& line)>& notice = nullptr);
