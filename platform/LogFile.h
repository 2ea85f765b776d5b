// Appending one line to a log that other programs may append to at the same
// time (four ports of one station, several stations on one share). Each call
// opens the file for appending, takes an advisory lock on it, writes the
// line in one write and lets go: a line is never split, and lines of
// different programs never interleave. The name is used as given; a
// symbolic link at its end is refused (the log may live in a folder that
// others write to), and so is anything but a regular file.
#pragma once

#include <string_view>

inline constexpr int LOG_LOCK_WAIT_MS = 2000;  // a writer holds the lock for one write: far less

// Appends line; when the file is new or empty, header and line go in one
// write. Returns 0, or an error number: ETIMEDOUT when another program held
// the lock for the whole wait, ELOOP for a symbolic link, EINVAL for a file
// that is not a regular one, EBUSY for a file another program keeps open
// for itself, otherwise the system's.
int AppendLogLine(const char* pszPath, std::string_view header, std::string_view line,
                  int nLockWaitMs = LOG_LOCK_WAIT_MS);
