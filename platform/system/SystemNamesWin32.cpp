#include <array>

#include "platform/system/SystemNames.h"

#include "platform/system/Win32.h"

// The DNS name in UTF-8, as the log is written.
std::string HostName() {
  std::array<wchar_t, 256> wide{};
  DWORD dwSize = static_cast<DWORD>(wide.size());
  if (!GetComputerNameExW(ComputerNameDnsHostname, wide.data(), &dwSize)) return {};
  std::array<char, 1024> name{};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(dwSize), name.data(),
                                    static_cast<int>(name.size()), nullptr, nullptr);
  return n > 0 ? std::string(name.data(), static_cast<std::size_t>(n)) : std::string();
}

// Windows does not say which program holds a port.
std::string ProcessName(int /*nPid*/) { return {}; }

// Windows grants ports by no group.
std::string GroupName(int /*nGroupId*/) { return {}; }
std::string UserName() { return {}; }
