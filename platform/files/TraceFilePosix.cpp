#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/NoFollowPath.h"
#include "platform/files/TraceFile.h"

namespace {

// Whether the file open at fd, a regular file, may be emptied: this user's
// own, and empty or a trace. Its head is read through a second descriptor
// of the same file (the first is for writing only, so that a FIFO is
// refused without blocking as before).
int ReplaceableError(int dirFd, const std::string& leaf, int fd) {
  struct stat info = {};
  if (fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  if (info.st_uid != geteuid()) return EPERM;
  if (info.st_size == 0) return 0;
  // A head that cannot be read cannot be told: not ours to empty either.
  return FileBeginsWith(dirFd, leaf, info, TRACE_FILE_HEAD) ? 0 : EEXIST;
}

}  // namespace

int CTraceFile::Open(const char* pszPath, std::int64_t nLimitBytes) {
  Close();
  std::string leaf;
  int nError = 0;
  const int dirFd = OpenParentNoFollow(pszPath, leaf, nError);
  if (dirFd < 0) return nError;
  // Non-blocking only for the open itself: a FIFO must not hold us up.
  constexpr int FLAGS = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dirFd, leaf.c_str(), FLAGS | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    fd = openat(dirFd, leaf.c_str(), FLAGS);
    nError = fd < 0 ? errno : ReplaceableError(dirFd, leaf, fd);
    // Emptied only once it is known to be ours to empty.
    if (nError == 0 && ftruncate(fd, 0) != 0) nError = errno;
  } else if (fd < 0) {
    nError = errno;
  }
  close(dirFd);
  if (nError == 0 && fcntl(fd, F_SETFL, 0) != 0) nError = errno;
  if (nError != 0) {
    if (fd >= 0) close(fd);
    return nError;
  }
  Begin(fd, pszPath, nLimitBytes);
  return 0;
}

void CTraceFile::Close() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}

int CTraceFile::WriteRaw(std::string_view text, std::size_t& nDone) {
  nDone = 0;
  while (nDone < text.size()) {
    const ssize_t n = write(m_fd, text.data() + nDone, text.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    nDone += static_cast<std::size_t>(n);
  }
  return 0;
}

void CTraceFile::CutTo(std::int64_t nSize) {
  // The file is left as it is when even that fails: the notice says it stopped.
  [[maybe_unused]] const int r = ftruncate(m_fd, static_cast<off_t>(nSize));
}
