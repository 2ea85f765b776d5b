#include "ports/machine/Win32NetPorts.h"

#include <cstdlib>
#include <fstream>

#include "netport/NetSerialDevice.h"
#include "ports/machine/NetPortRows.h"

namespace {

constexpr std::size_t MAX_FILE_BYTES = 1 << 20;  // as the numbering reads the file on Linux

}  // namespace

std::string Win32NetPortFilePath() {
  const char* pszLocal = std::getenv("LOCALAPPDATA");
  if (pszLocal == nullptr || pszLocal[0] == '\0') return {};
  return std::string(pszLocal) + "\\kelvora\\ports";
}

std::vector<SerialPortInfo> ReadWin32NetPorts(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text(MAX_FILE_BYTES + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > MAX_FILE_BYTES) {
    TellNetPortNotice(path + " is larger than 1 MiB; its network ports are not read.");
    return {};
  }
  return NetPortRows(NetAddressLines(text), {}, TellNetPortNotice);
}

std::vector<SerialPortInfo> SystemNetPorts() { return ReadWin32NetPorts(Win32NetPortFilePath()); }
