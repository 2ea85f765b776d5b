#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/files/LogFile.h"
#include "platform/files/NoFollowPath.h"
#include "platform/system/UniqueFd.h"

namespace {

constexpr int LOCK_RETRY_MAX_MS = 50;
constexpr mode_t LOG_MODE = 0664;   // the folder's group appends too
constexpr mode_t LOCK_MODE = 0660;  // readers of the log cannot take the lock

// The whole file, to its end and beyond, for writing.
int TryLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// Waits for the lock with growing pauses: the holder lets go after one
// write, and no call waits for a lock with a time limit.
int Lock(int fd, int nWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
  int nPauseMs = 1;
  for (;;) {
    const int nError = TryLock(fd);
    if (nError != EACCES && nError != EAGAIN && nError != EINTR) return nError;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(nPauseMs));
    nPauseMs = nPauseMs * 2 > LOCK_RETRY_MAX_MS ? LOCK_RETRY_MAX_MS : nPauseMs * 2;
  }
}

// The lock file beside the log, locked; -1 without one (then the append
// write alone keeps lines whole). ETIMEDOUT in nError when it stayed held.
int LockBeside(int dirFd, const std::string& leaf, int nWaitMs, int& nError) {
  nError = 0;
  const std::string name = leaf + ".lock";
  CFd fd(OpenOrMakeAt(dirFd, name.c_str(), O_RDWR, LOCK_MODE));
  struct stat info = {};
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const int nLock = Lock(fd.Get(), nWaitMs);
  if (nLock == ETIMEDOUT) nError = nLock;
  return nLock == 0 ? fd.Release() : -1;
}

// 0 when the file open at fd may be appended to: a regular file of this
// user's, an empty one, or one the program made (it begins with mark). Its
// head is read through a second descriptor of the same file.
int AppendableError(int dirFd, const std::string& leaf, int fd, std::string_view mark, struct stat& info) {
  if (fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  if (info.st_uid == geteuid() || info.st_size == 0) return 0;
  return FileBeginsWith(dirFd, leaf, info, mark) ? 0 : EPERM;
}

int WriteLine(int fd, const struct stat& info, std::string_view header, std::string_view line) {
  std::string text;
  if (info.st_size == 0) text = header;
  text += line;
  ssize_t n = 0;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(text.size())) return 0;
  const int nError = n < 0 ? errno : ENOSPC;
  // A part of a line would glue itself to the next program's line.
  if (n > 0 && ftruncate(fd, info.st_size) != 0) return errno;
  return nError;
}

}  // namespace

int AppendLogLine(const char* pszPath, std::string_view header, std::string_view line, int nLockWaitMs) {
  std::string leaf;
  int nError = 0;
  const CFd dirFd(OpenParentNoFollow(pszPath, leaf, nError));
  if (dirFd.Get() < 0) return nError;
  const std::string_view mark = LogHeaderMark(header);
  constexpr int FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A log that is there is judged before anything is made beside it.
  CFd fd(openat(dirFd.Get(), leaf.c_str(), FLAGS));
  if (fd.Get() < 0 && errno != ENOENT) return errno;
  struct stat info = {};
  if (fd.Get() >= 0 && (nError = AppendableError(dirFd.Get(), leaf, fd.Get(), mark, info)) != 0) return nError;
  // Released when the descriptor closes, after the write.
  const CFd lock(LockBeside(dirFd.Get(), leaf, nLockWaitMs, nError));
  if (nError != 0) return nError;
  if (fd.Get() < 0) {
    fd.Reset(OpenOrMakeAt(dirFd.Get(), leaf.c_str(), O_WRONLY | O_APPEND, LOG_MODE));
    if (fd.Get() < 0) return errno;
    if ((nError = AppendableError(dirFd.Get(), leaf, fd.Get(), mark, info)) != 0) return nError;
  }
  // Its size as the lock leaves it: only the first line's writer writes the header.
  if (fstat(fd.Get(), &info) != 0) return errno;
  // Blocking again for the write.
  if (fcntl(fd.Get(), F_SETFL, O_APPEND) != 0) return errno;
  return WriteLine(fd.Get(), info, header, line);
}
