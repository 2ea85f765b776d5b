#include "ports/machine/PortNumberFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>

#include "platform/files/NoFollowPath.h"
#include "platform/system/ExitSignals.h"
#include "platform/system/UniqueFd.h"

namespace {

constexpr std::size_t MAX_FILE_BYTES = PORT_FILE_MAX_BYTES;          // far beyond 999 lines; more is not ours
constexpr const char* SHARED_STATE_DIR = "/var/lib/kelvora-update";  // made by the package for the dialout group
constexpr mode_t SHARED_FILE_MODE = 0644;                            // every user reads the numbers
constexpr mode_t SHARED_LOCK_MODE = 0660;                            // only the group takes turns
constexpr const char* NOT_KEPT = "; port numbers hold for this run only";

// Creates every missing directory on the way, for this user only.
bool MakeDirectories(const std::string& dir) {
  for (std::size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
    const std::string part = dir.substr(0, cut);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (cut == std::string::npos) return true;
  }
}

// Why the file cannot be used, or "" when it can.
using Problem = std::string;

std::string Because(const std::string& what, int nError) { return what + ": " + std::strerror(nError); }

// The folder itself, never a link to another one, and the user's own:
// another user could swap the file under us. The machine's shared folder
// is root's or ours, and none but its owner and group may write it.
Problem OpenFolder(const std::string& dir, bool bShared, int& fd) {
  fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Because("cannot open the folder " + dir, errno);
  struct stat info = {};
  if (fstat(fd, &info) != 0) return Because("cannot read the folder " + dir, errno);
  if (!bShared && info.st_uid != geteuid()) return "the folder " + dir + " belongs to another user";
  if (bShared && ((info.st_uid != 0 && info.st_uid != geteuid()) || (info.st_mode & S_IWOTH) != 0)) {
    return "the shared folder " + dir + " may be written by others than its owner and group";
  }
  return {};
}

std::string OpenProblem(const std::string& file, int nError) {
  // O_NOFOLLOW on a symbolic link: ELOOP.
  return nError == ELOOP ? file + " is a symbolic link, refused" : Because("cannot open " + file, nError);
}

std::atomic<int> g_nLockPauses = 0;

// Takes the lock, waiting a moment for another program; gives up at once
// when the user asks the program to end. A lock that was not given in time
// is not waited for again in this run: every port opening looks at the file.
Problem Lock(int fd, const std::string& file) {
  static std::set<std::string> heldTooLong;
  const int nLimitMs = heldTooLong.count(file) != 0 ? 0 : PORT_FILE_LOCK_WAIT_MS;
  for (int nWaited = 0;; nWaited += PORT_FILE_LOCK_RETRY_MS) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return Because("cannot lock " + file, errno);
    if (ExitSignalPending()) return "the wait for " + file + " was given up";
    if (nWaited >= nLimitMs) {
      heldTooLong.insert(file);
      return file + " is locked by another program";
    }
    const timespec pause = {0, PORT_FILE_LOCK_RETRY_MS * 1000000L};
    ++g_nLockPauses;
    nanosleep(&pause, nullptr);  // a signal cuts it short, and is looked at above
  }
}

Problem ReadAll(int dirFd, const std::string& name, const std::string& path, std::string& text) {
  const CFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT ? Problem() : OpenProblem(path, errno);
  struct stat info = {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return path + " is not a regular file";
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Because("cannot read " + path, errno);
    if (n == 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
    // Rewriting a file this size would drop what was not read.
    if (text.size() > MAX_FILE_BYTES) return path + " is larger than 1 MiB and is left as it is";
  }
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A reader sees the old text or the new one, never a part. In the shared
// folder every user's programs must read what one of them wrote.
Problem ReplaceFile(int dirFd, const std::string& dir, const std::string& name, const std::string& text, bool bShared) {
  std::string temp = dir + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Because("cannot write in " + dir, errno);
  const bool bWritten = (!bShared || fchmod(fd, SHARED_FILE_MODE) == 0) && WriteAll(fd, text) && fsync(fd) == 0;
  const int nError = errno;
  const bool bClosed = close(fd) == 0;
  const std::string tempName = temp.substr(dir.size() + 1);
  if (bWritten && bClosed && renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) == 0) return {};
  const int nFinal = bWritten && bClosed ? errno : nError;
  unlinkat(dirFd, tempName.c_str(), 0);
  return Because("cannot write " + dir + "/" + name, nFinal);
}

// The lock file beside the numbers, made with exactly its mode (the umask
// would keep the group out of the shared one).
int OpenLockFile(int dirFd, const std::string& name, bool bShared) {
  return OpenOrMakeAt(dirFd, name.c_str(), O_RDWR, bShared ? SHARED_LOCK_MODE : 0600);
}

// The user's own file: $XDG_STATE_HOME/kelvora/ports or ~/.local/state/kelvora/ports.
std::string OwnPortNumberFilePath() {
  // Relative paths are to be ignored, as the base directory rules say.
  const char* pszState = std::getenv("XDG_STATE_HOME");
  if (pszState != nullptr && pszState[0] == '/') return std::string(pszState) + "/kelvora/ports";
  const char* pszHome = std::getenv("HOME");
  if (pszHome != nullptr && pszHome[0] == '/') return std::string(pszHome) + "/.local/state/kelvora/ports";
  return {};
}

// The user's own file's text, when it is a regular file of a sensible size;
// false otherwise (its numbers are only a start). What was seeded is
// written at once, so that the next user starts from the same numbers.
bool SeedFromOwnFile(std::string& text) {
  const std::string own = OwnPortNumberFilePath();
  if (own.empty()) return false;
  const CFd fd(open(own.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info = {};
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    return false;
  }
  if (info.st_size == 0 || static_cast<std::size_t>(info.st_size) > MAX_FILE_BYTES) return false;
  std::string ownText(static_cast<std::size_t>(info.st_size), '\0');
  if (pread(fd.Get(), ownText.data(), ownText.size(), 0) != static_cast<ssize_t>(ownText.size())) return false;
  text = std::move(ownText);
  return true;
}

// The machine's shared folder: KELVORA_SHARED_STATE_DIR when set (empty for
// none), else the package's.
std::string SharedStateDir() {
  const char* pszShared = std::getenv("KELVORA_SHARED_STATE_DIR");
  if (pszShared == nullptr) return SHARED_STATE_DIR;
  return pszShared[0] == '/' ? std::string(pszShared) : std::string();
}

}  // namespace

int PortFileLockPauses() { return g_nLockPauses; }

std::string PortNumberFilePath() {
  // One file for every user where this user may write the shared folder, so
  // that a device has one number on this machine, whoever runs the program.
  const std::string shared = SharedStateDir();
  struct stat info = {};
  if (!shared.empty() && lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      access(shared.c_str(), W_OK | X_OK) == 0) {
    return shared + "/ports";
  }
  return OwnPortNumberFilePath();
}

PortFileResult UpdatePortNumberFile(const std::string& path, const std::function<bool(CPortNumbers& records)>& update,
                                    const std::function<void(const std::string& line)>& notice) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
  const std::string name = slash != std::string::npos ? path.substr(slash + 1) : path;
  const bool bShared = !dir.empty() && dir == SharedStateDir();
  Problem problem;
  int nDirFd = -1;
  if (dir.empty() || name.empty()) {
    problem = "no folder for the port-number file " + path;
  } else if (!bShared && !MakeDirectories(dir)) {
    problem = Because("cannot create the folder " + dir, errno);
  } else {
    problem = OpenFolder(dir, bShared, nDirFd);
  }
  const CFd dirFd(nDirFd);
  // The lock lives beside the file: the file itself is replaced on every write.
  const CFd lock(problem.empty() ? OpenLockFile(dirFd.Get(), name + ".lock", bShared) : -1);
  if (problem.empty() && lock.Get() < 0) problem = OpenProblem(path + ".lock", errno);
  if (problem.empty()) problem = Lock(lock.Get(), path);
  std::string text;
  if (problem.empty()) problem = ReadAll(dirFd.Get(), name, path, text);
  // The first program to keep its numbers in the shared folder starts from
  // its user's own, so that this user's devices keep theirs.
  const bool bSeeded = problem.empty() && bShared && text.empty() && SeedFromOwnFile(text);
  // Unlocked, or with records not read, a write could lose another's numbers.
  CPortNumbers records = problem.empty() ? ParsePortNumbers(text) : CPortNumbers{};
  const bool bChanged = update(records) || bSeeded;
  if (problem.empty() && bChanged) {
    // What is written must read back: a file beyond the limit would be
    // refused from then on.
    if (const std::size_t nDropped = FitPortNumbers(records); nDropped != 0 && notice) {
      notice(path + " would be larger than 1 MiB: its " + std::to_string(nDropped) +
             " oldest lines (shared serial numbers first, then devices absent longest) are dropped.");
    }
    problem = ReplaceFile(dirFd.Get(), dir, name, FormatPortNumbers(records), bShared);
  }
  if (problem.empty()) return bChanged ? PortFileResult::Written : PortFileResult::Unchanged;
  if (notice) notice(problem + NOT_KEPT + ".");
  return PortFileResult::NotKept;
}
