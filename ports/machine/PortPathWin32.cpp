#include <string>

#include "ports/machine/PortPath.h"
#include "ports/machine/SerialPorts.h"
#include "ports/machine/Win32NetPorts.h"

// Windows numbers its own ports: COMn is the device \\.\COMn, the form that
// also reaches COM10 and above, unless the port-number file keeps COMn for
// a network address.
std::string ResolvePortPath(int nPort) {
  if (nPort < 1 || nPort > MAX_SERIAL_PORT_NUMBER) return {};
  for (const SerialPortInfo& port : SystemNetPorts()) {
    if (port.nPort == nPort) return port.path;
  }
  return "\\\\.\\COM" + std::to_string(nPort);
}

// A row names \\.\COMn, which is whatever Windows calls COMn now.
bool PortStillLeadsTo(const std::string& /*path*/, const std::string& /*identity*/) { return true; }

bool IsSystemConsolePath(const std::string& /*path*/, const std::string& /*sysfsRoot*/,
                         const std::string& /*procDir*/) {
  return false;
}
