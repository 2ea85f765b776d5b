#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NoFollowPath.h"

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
    if (part.empty() || part == ".") continue;
    const int next = OpenFolderAt(fd, part, nError);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
  return -1;
}
