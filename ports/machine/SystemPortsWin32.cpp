#include <cstring>
#include <string>

#include "netport/NetSerialDevice.h"
#include "platform/registry/Win32Registry.h"
#include "ports/machine/MemoryRegistry.h"
#include "ports/machine/MergedRegistry.h"
#include "ports/machine/PortKeys.h"
#include "ports/machine/PortPath.h"
#include "ports/machine/SerialPorts.h"
#include "ports/machine/SystemPorts.h"
#include "ports/machine/Win32NetPorts.h"

// The network ports of the port-number file join the registry's own.
std::unique_ptr<IRegistryView> CreateSystemRegistry() {
  const std::vector<SerialPortInfo> netPorts = SystemNetPorts();
  if (netPorts.empty()) return std::make_unique<CWin32Registry>();
  auto pAdded = std::make_unique<CMemoryRegistry>();
  for (const SerialPortInfo& port : netPorts) AddPortKeys(*pAdded, port);
  return std::make_unique<CMergedRegistry>(std::make_unique<CWin32Registry>(), std::move(pAdded));
}

SystemPorts ReadSystemPorts() {
  SystemPorts result;
  result.pRegistry = CreateSystemRegistry();
  // A port that the serial device map lists is there: opening it opens
  // \\.\COMn. A network port of the port-number file opens its address.
  result.deviceOf = [netPorts = SystemNetPorts()](int nPort) {
    for (const SerialPortInfo& port : netPorts) {
      if (port.nPort == nPort) return SystemPortDevice{port.path, port.identity, 0};
    }
    CWin32Registry registry;
    IRegistryView::Key key = 0;
    if (registry.OpenKey(IRegistryView::ROOT, "HARDWARE\\DEVICEMAP\\SERIALCOMM", key) != RegResult::Ok)
      return SystemPortDevice{};
    const std::string portName = "COM" + std::to_string(nPort);
    std::string name;
    std::string value;
    for (int i = 0; i < MAX_SERIAL_PORT_NUMBER && registry.EnumValue(key, i, name) != RegResult::NoMoreItems; ++i) {
      if (registry.QueryString(key, name, value) == RegResult::Ok && _stricmp(value.c_str(), portName.c_str()) == 0) {
        return SystemPortDevice{ResolvePortPath(nPort), {}, 0};
      }
    }
    return SystemPortDevice{};
  };
  return result;
}

// The registry keeps the numbers on Windows: only network ports have
// something to tell.
void SetSystemPortNotice(std::function<void(const std::string& line)> notice) { SetNetPortNotice(std::move(notice)); }
