/*
 * Finds a device's holder through /proc, where each process has an fd directory with one link per
 * open descriptor. FindDeviceHolder chooses the processes and HasDeviceOpen tests one process's
 * links. The device number decides, so the /dev name used to open the node does not matter.
 */
#include "platform/serial/PortHolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class CDir {
 public:
  explicit CDir(const std::string& path) : m_pDir(opendir(path.c_str())) {}
  ~CDir() {
    if (m_pDir != nullptr) closedir(m_pDir);
  }
  CDir(const CDir&) = delete;
  CDir& operator=(const CDir&) = delete;
  // A directory that could not be opened reads as empty, so its process counts as no holder.
  const dirent* Next() { return m_pDir != nullptr ? readdir(m_pDir) : nullptr; }

 private:
  DIR* m_pDir;
};

bool HasDeviceOpen(const std::string& fdDir, std::uint64_t nDevice) {
  CDir fds(fdDir);
  while (const dirent* pFd = fds.Next()) {
    if (pFd->d_name[0] == '.') continue;
    const std::string link = fdDir + "/" + pFd->d_name;
    // Only device nodes are looked at: a stat of another file may wait on
    // a file system that does not answer.
    char target[16] = {};
    // A cut-off target will do, as five characters are compared: /dev/ttyUSB0 passes, socket:[123]
    // does not.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 5 || std::string(target, 5) != "/dev/") continue;
    struct stat info = {};
    if (stat(link.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == nDevice) return true;
  }
  return false;
}

}  // namespace

int FindDeviceHolder(std::uint64_t nDevice, int nSkipPid, int nLikelyPid) {
  if (nLikelyPid > 0 && nLikelyPid != nSkipPid &&
      HasDeviceOpen("/proc/" + std::to_string(nLikelyPid) + "/fd", nDevice)) {
    return nLikelyPid;
  }
  CDir proc("/proc");
  while (const dirent* pEntry = proc.Next()) {
    char* pEnd = nullptr;
    const long nPid = std::strtol(pEntry->d_name, &pEnd, 10);
    if (nPid <= 0 || *pEnd != '\0' || nPid == nSkipPid) continue;
    if (HasDeviceOpen(std::string("/proc/") + pEntry->d_name + "/fd", nDevice)) return static_cast<int>(nPid);
  }
  return 0;
}
