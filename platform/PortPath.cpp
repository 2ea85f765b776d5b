#include "platform/PortPath.h"

#include "platform/SerialPorts.h"

std::string ResolvePortPath(int nPort) {
  if (nPort < 1 || nPort > MAX_SERIAL_PORT_NUMBER) return {};
  for (const SerialPortInfo& port : EnumerateSerialPorts(SystemSerialPortSources())) {
    if (port.nPort == nPort) return port.path;
  }
  return {};
}
