/*
 * Writes one port into an in-memory registry tree, once as a SERIALCOMM value and once as a device
 * instance under Enum, both carrying the same COM name and device path.
 */
#include "ports/machine/PortKeys.h"

#include <string>

namespace {

// The result becomes one level of the Enum path, so it must not contain a backslash; kinds without
// a case of their own go under "TTY".
const char* BusName(SerialKind kind) {
  switch (kind) {
    case SerialKind::ComDir:
      return "COMDIR";
    case SerialKind::OnBoard:
      return "BOARD";
    case SerialKind::Usb:
      return "USB";
    case SerialKind::Bluetooth:
      return "BLUETOOTH";
    case SerialKind::Network:
      return "NETWORK";
    default:
      return "TTY";
  }
}

}  // namespace

void AddPortKeys(CMemoryRegistry& tree, const SerialPortInfo& port) {
  const std::string portName = "COM" + std::to_string(port.nPort);
  // The path is the value's name and "COMn" its data, the direction in which DeviceObjectOf
  // searches SERIALCOMM too.
  tree.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", port.path, portName);
  // Every port listed is there now, so each instance has its Control key.
  const std::string instance = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + BusName(port.kind) + "\\" +
                               port.hardwareId + "\\" + port.instanceId;
  tree.SetValue(instance, "FriendlyName", port.friendlyName);
  tree.SetValue(instance + "\\Device Parameters", "PORTNAME", portName);
  tree.SetValue(instance + "\\Device Parameters", DEVICE_PATH_VALUE, port.path);
  tree.SetValue(instance + "\\Device Parameters", DEVICE_IDENTITY_VALUE, port.identity);
  // Other ports get no such value at all, rather than a "0".
  if (port.bConsole) tree.SetValue(instance + "\\Device Parameters", SYSTEM_CONSOLE_VALUE, "1");
  tree.AddKey(instance + "\\Control");
}
