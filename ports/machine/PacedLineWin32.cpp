// Paced lines on Windows: the driver behind a COM port, from the device
// object that the registry's SERIALCOMM map gives for its name.
#include <string>

#include "ascii/Ascii.h"
#include "netport/NetAddress.h"
#include "platform/registry/Win32Registry.h"
#include "ports/machine/PacedLine.h"

namespace {

constexpr const char* SERIALCOMM_KEY = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The device object SERIALCOMM lists for port ("COM3"); "" when none.
std::string DeviceObjectOf(const std::string& port) {
  CWin32Registry registry;
  IRegistryView::Key key = 0;
  if (registry.OpenKey(IRegistryView::ROOT, SERIALCOMM_KEY, key) != RegResult::Ok) return "";
  std::string name;
  std::string value;
  for (int i = 0; registry.EnumValue(key, i, name) == RegResult::Ok; ++i) {
    if (registry.QueryString(key, name, value) == RegResult::Ok && EqualsNoCase(value, port)) return name;
  }
  return "";
}

}  // namespace

bool DeviceLineIsPaced(const std::string& devicePath) {
  // A network port delivers bytes as the network brings them.
  if (LooksLikeNetAddress(devicePath)) return false;
  // "\\.\COM3" names the port "COM3".
  const std::size_t nSlash = devicePath.find_last_of('\\');
  const std::string port = nSlash == std::string::npos ? devicePath : devicePath.substr(nSlash + 1);
  const std::string object = DeviceObjectOf(port);
  return LineIsPaced(!object.empty() && IsPacedDriver(DeviceObjectDriver(object)));
}
