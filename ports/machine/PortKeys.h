// The keys and values that stand for one port in a registry view made in
// memory, in the layout port discovery reads:
//   HARDWARE\DEVICEMAP\SERIALCOMM            a value "COMn" named by the path
//   SYSTEM\CurrentControlSet\Enum\<bus>\<hardware id>\<instance>
//       FriendlyName, Device Parameters\PORTNAME, Control (present devices)
//       Device Parameters\DevicePath, DeviceIdentity: which device the port is
#pragma once

#include "ports/machine/MemoryRegistry.h"
#include "ports/machine/SerialPorts.h"

void AddPortKeys(CMemoryRegistry& tree, const SerialPortInfo& port);
