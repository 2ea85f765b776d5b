// Appending one line to a log that other programs may append to at the same
// time (four ports of one station, several stations and users on one
// shared folder).
//
// Each call walks the path without following a symbolic link anywhere
// (NoFollowPath.h), opens the file for appending and writes the line in one
// write, so that a line is never split. Programs take turns by a lock on a
// file of their own beside the log, NAME.lock (mode 0660), not on the log:
// anyone who may read the log could hold a lock on it and stop every
// writer, but only those who may write the log's folder and its lock file
// can take this one. The lock keeps the header single and lines whole on a
// shared folder where appending alone does not; where the lock file cannot
// be made or locked (a read-only folder, a file system without locks), the
// single append write is the best there is.
//
// Only a regular file is written, and only one that this user owns or that
// the program made (it begins with the header's first columns): a
// colleague's other file is never appended to. A new log is made mode 0664
// whatever the umask, so that the folder's group can append too.
#pragma once

#include <string_view>

inline constexpr int LOG_LOCK_WAIT_MS = 2000;  // a writer holds the lock for one write: far less

// Appends line; when the file is new or empty, header and line go in one
// write. Returns 0, or an error number: ETIMEDOUT when another program held
// the lock for the whole wait, ELOOP for a symbolic link on the path, EINVAL
// for a file that is not a regular one, EPERM for another user's file that
// is no update log, EBUSY for a file another program keeps open for itself,
// otherwise the system's.
int AppendLogLine(const char* pszPath, std::string_view header, std::string_view line,
                  int nLockWaitMs = LOG_LOCK_WAIT_MS);

// The beginning by which a log that the program made is known: the header
// up to its second comma (the first columns, which later versions keep).
inline std::string_view LogHeaderMark(std::string_view header) {
  const std::size_t first = header.find(',');
  const std::size_t second = first == std::string_view::npos ? first : header.find(',', first + 1);
  return second == std::string_view::npos ? header.substr(0, header.find_first_of("\r\n"))
                                          : header.substr(0, second + 1);
}
