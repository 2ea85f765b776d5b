// The numbering rule shared by port discovery and port opening.
#include "platform/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/SerialCandidates.h"

namespace {

// TIOCGSERIAL tells whether a UART stands behind a ttyS node; the driver's
// name in sysfs no longer does on recent kernels.
std::optional<int> AskUartType(const std::string& devicePath) {
  const int fd = open(devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  serial_struct serial{};
  const int rc = ioctl(fd, TIOCGSERIAL, &serial);
  close(fd);
  if (rc != 0) return std::nullopt;
  return serial.type;
}

int LowestFree(const std::set<int>& taken) {
  int n = 1;
  while (taken.count(n) != 0) ++n;
  return n;
}

bool SameDevice(const SerialCandidate& a, const SerialCandidate& b) {
  return !a.realPath.empty() && a.realPath == b.realPath;
}

// A device that a comN entry names already is that port; it is not listed
// twice, and the entry borrows its readable name.
void DropDevicesOfComDir(std::vector<SerialCandidate>& comDir, std::vector<SerialCandidate>& devices) {
  for (SerialCandidate& entry : comDir) {
    auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return SameDevice(entry, d); });
    if (it == devices.end()) continue;
    entry.info.friendlyName = FriendlyPortName(it->description, PrintableText(entry.info.path));
    devices.erase(it);
  }
}

}  // namespace

SerialPortSources SystemSerialPortSources() {
  SerialPortSources sources;
  const char* pszDir = std::getenv("KELVORA_COM_DIR");
  if (pszDir != nullptr) sources.comDir = pszDir;
  sources.uartType = AskUartType;
  return sources;
}

std::vector<SerialPortInfo> EnumerateSerialPorts(const SerialPortSources& sources) {
  std::vector<SerialCandidate> comDir = ReadComDirEntries(sources.comDir);
  std::vector<SerialCandidate> devices = ReadSysfsSerialDevices(sources);
  DropDevicesOfComDir(comDir, devices);

  std::set<int> taken;
  std::vector<SerialPortInfo> ports;
  auto assign = [&](SerialCandidate& c, int n) {
    c.info.nPort = n;
    taken.insert(n);
    ports.push_back(c.info);
  };
  for (SerialCandidate& entry : comDir) assign(entry, entry.nUsual);

  std::vector<SerialCandidate*> rest;
  for (SerialCandidate& device : devices) {
    if (device.nUsual > 0 && taken.count(device.nUsual) == 0) {
      assign(device, device.nUsual);
    } else {
      rest.push_back(&device);
    }
  }
  std::sort(rest.begin(), rest.end(), [](const auto* a, const auto* b) { return a->identity < b->identity; });
  for (SerialCandidate* device : rest) {
    const int n = LowestFree(taken);
    if (n > MAX_SERIAL_PORT_NUMBER) break;
    assign(*device, n);
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
  return ports;
}
