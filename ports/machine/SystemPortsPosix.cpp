#include "netport/NetSerialDevice.h"
#include "ports/machine/LinuxRegistry.h"
#include "ports/machine/SerialPorts.h"
#include "ports/machine/SystemPorts.h"

SystemPorts ReadSystemPorts() {
  const SerialPortSources sources = SystemSerialPortSources();
  const std::vector<SerialPortInfo> ports = EnumerateSerialPorts(sources);
  SystemPorts result;
  result.absent = AbsentComDirPorts(sources);
  result.pRegistry = std::make_unique<CLinuxRegistry>(ports);
  result.deviceOf = [ports](int nPort) {
    for (const SerialPortInfo& port : ports) {
      if (port.nPort == nPort) return SystemPortDevice{port.path, port.identity, port.nKept, port.bNotKept};
    }
    return SystemPortDevice{};
  };
  return result;
}

void SetSystemPortNotice(std::function<void(const std::string& line)> notice) {
  SetNetPortNotice(notice);
  SetSerialPortNotice(std::move(notice));
}

std::unique_ptr<IRegistryView> CreateSystemRegistry() {
  return std::make_unique<CLinuxRegistry>(SystemSerialPortSources());
}
