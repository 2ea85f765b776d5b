#include "platform/LinuxRegistry.h"
#include "platform/SerialPorts.h"
#include "platform/SystemPorts.h"

SystemPorts ReadSystemPorts() {
  const std::vector<SerialPortInfo> ports = EnumerateSerialPorts(SystemSerialPortSources());
  SystemPorts result;
  result.pRegistry = std::make_unique<CLinuxRegistry>(ports);
  result.pathOf = [ports](int nPort) {
    for (const SerialPortInfo& port : ports) {
      if (port.nPort == nPort) return port.path;
    }
    return std::string();
  };
  return result;
}
