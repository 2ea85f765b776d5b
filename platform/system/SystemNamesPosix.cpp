#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "ascii/VisibleText.h"
#include "platform/system/SystemNames.h"

std::string HostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::string ProcessName(int nPid) {
  std::ifstream comm("/proc/" + std::to_string(nPid) + "/comm");
  std::string name;
  std::getline(comm, name);
  if (name.size() > 32) name.resize(32);
  // Any process names itself: an escape sequence in the name must not act
  // on the terminal that shows the box.
  return PrintableText(name);
}

std::string GroupName(int nGroupId) {
  if (nGroupId < 0) return {};
  std::array<char, 4096> buffer{};
  group entry = {};
  group* pFound = nullptr;
  if (getgrgid_r(static_cast<gid_t>(nGroupId), &entry, buffer.data(), buffer.size(), &pFound) != 0 ||
      pFound == nullptr) {
    return std::to_string(nGroupId);
  }
  return VisibleText(pFound->gr_name);
}

std::string UserName() {
  std::array<char, 4096> buffer{};
  passwd entry = {};
  passwd* pFound = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &pFound) != 0 || pFound == nullptr) {
    return std::to_string(geteuid());
  }
  return VisibleText(pFound->pw_name);
}
