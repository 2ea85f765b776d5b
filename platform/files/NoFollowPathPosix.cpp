/*
 * Pins each folder of a path with its own descriptor and looks the next part up relative to it, so
 * renaming a folder already passed cannot redirect the walk. OpenParentNoFollow gives the last
 * folder and the leaf; the other two functions take such a pair, and their O_NOFOLLOW covers the
 * leaf, which the walk leaves unopened.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/NoFollowPath.h"

namespace {

// O_PATH: a folder that we may pass through but not list (mode 0711) is
// walked as the system walks it. With O_NOFOLLOW a link opens as itself,
// and is told by its type.
int OpenFolderAt(int at, const std::string& name, int& nError) {
  const int fd = openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    nError = errno;
    return -1;
  }
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    nError = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenParentNoFollow(const std::string& path, std::string& leaf, int& nError) {
  nError = 0;
  leaf.clear();
  if (path.empty()) {
    nError = ENOENT;
    return -1;
  }
  if (path.back() == '/') {
    nError = EISDIR;
    return -1;
  }
  int fd = OpenFolderAt(AT_FDCWD, path[0] == '/' ? "/" : ".", nError);
  std::size_t start = 0;
  while (fd >= 0) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      leaf = path.substr(start);
      if (leaf == "." || leaf == "..") {
        nError = EISDIR;
        break;
      }
      return fd;
    }
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    // Skips doubled slashes and ".": "/tmp//a.log" gives an empty part, "tmp", another empty part,
    // then the leaf "a.log".
    if (part.empty() || part == ".") continue;
    const int next = OpenFolderAt(fd, part, nError);
    // Closed only after the next folder was opened relative to it. If that failed, fd becomes -1,
    // the loop ends and nError keeps the reason.
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
  return -1;
}

bool FileBeginsWith(int dirFd, const std::string& leaf, const struct stat& info, std::string_view mark) {
  if (mark.empty()) return false;
  const int reader = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (reader < 0) return false;
  struct stat same = {};
  std::string head(mark.size(), '\0');
  // The name may lead to another file by now, so device and inode must match info. A file shorter
  // than mark gives a short pread and so false.
  const bool bBegins = fstat(reader, &same) == 0 && same.st_dev == info.st_dev && same.st_ino == info.st_ino &&
                       pread(reader, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) && head == mark;
  close(reader);
  return bBegins;
}

int OpenOrMakeAt(int dirFd, const char* pszName, int nFlags, mode_t mode) {
  nFlags |= O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = openat(dirFd, pszName, nFlags | O_CREAT | O_EXCL, mode);
  if (fd >= 0) {
    // O_EXCL succeeded, so the file is new; one that existed keeps its mode.
    fchmod(fd, mode);
    return fd;
  }
  return errno == EEXIST ? openat(dirFd, pszName, nFlags) : -1;
}
