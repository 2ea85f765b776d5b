/*
 * Builds the key tree once, at construction, from the list of serial ports.
 */
#include "ports/machine/LinuxRegistry.h"

#include "ports/machine/PortKeys.h"

CLinuxRegistry::CLinuxRegistry(const SerialPortSources& sources) : CLinuxRegistry(EnumerateSerialPorts(sources)) {}

CLinuxRegistry::CLinuxRegistry(const std::vector<SerialPortInfo>& ports) {
  // Both keys exist even without ports, so opening them still succeeds.
  m_tree.AddKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
  m_tree.AddKey("SYSTEM\\CurrentControlSet\\Enum");
  for (const SerialPortInfo& port : ports) AddPortKeys(m_tree, port);
}
