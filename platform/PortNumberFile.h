// The port-number file: $XDG_STATE_HOME/kelvora/ports (by default
// ~/.local/state/kelvora/ports), the COM numbers this machine's serial
// devices keep from one run to the next.
#pragma once

#include <functional>
#include <string>

#include "platform/PortNumbering.h"

// Where the file lives for this user; "" when there is no home to keep it in.
std::string PortNumberFilePath();

// Reads the file's records under a lock that other programs updating it
// take too, lets update add to them, and, when update says it did, puts the
// new text in place at once (a temporary file renamed over the old one).
// A missing file reads as empty. A file that cannot be read, or a place
// that cannot be written, costs the keeping: update still runs, and the
// file is left as it was. Returns whether the records were written.
bool UpdatePortNumberFile(const std::string& path, const std::function<bool(CPortNumbers& records)>& update);
