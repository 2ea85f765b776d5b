#include "platform/PortNumberFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t MAX_FILE_BYTES = 1 << 20;  // far beyond 999 lines; more is not ours

class CFd {
 public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Creates every missing directory on the way, for this user only.
bool MakeDirectories(const std::string& dir) {
  for (std::size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
    const std::string part = dir.substr(0, cut);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (cut == std::string::npos) return true;
  }
}

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadAll(const std::string& path, std::string& text) {
  const CFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::Failed;
    if (n == 0) return ReadResult::Read;
    text.append(buffer, static_cast<std::size_t>(n));
    // Rewriting a file this size would drop what was not read.
    if (text.size() > MAX_FILE_BYTES) return ReadResult::Failed;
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

// A reader sees the old text or the new one, never a part.
bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const bool bWritten = WriteAll(fd, text) && fsync(fd) == 0;
  const bool bClosed = close(fd) == 0;
  if (bWritten && bClosed && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

}  // namespace

std::string PortNumberFilePath() {
  // Relative paths are to be ignored, as the base directory rules say.
  const char* pszState = std::getenv("XDG_STATE_HOME");
  if (pszState != nullptr && pszState[0] == '/') return std::string(pszState) + "/kelvora/ports";
  const char* pszHome = std::getenv("HOME");
  if (pszHome != nullptr && pszHome[0] == '/') return std::string(pszHome) + "/.local/state/kelvora/ports";
  return {};
}

bool UpdatePortNumberFile(const std::string& path, const std::function<bool(CPortNumbers& records)>& update) {
  const std::size_t slash = path.rfind('/');
  const bool bDir = slash != std::string::npos && slash > 0 && MakeDirectories(path.substr(0, slash));
  // The lock lives beside the file: the file itself is replaced on every write.
  const CFd lock(bDir ? open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) : -1);
  int rc = lock.Get() < 0 ? -1 : 0;
  while (rc == 0 && flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) rc = -1;
  }
  std::string text;
  const ReadResult read = ReadAll(path, text);
  CPortNumbers records = read == ReadResult::Read ? ParsePortNumbers(text) : CPortNumbers{};
  const bool bChanged = update(records);
  // Unlocked, or with records not read, a write could lose another's numbers.
  if (!bChanged || rc != 0 || read == ReadResult::Failed) return false;
  return ReplaceFile(path, FormatPortNumbers(records));
}
