// The machine's serial devices with the numbers they keep.
#include "platform/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/PortNumberFile.h"
#include "platform/PortNumbering.h"
#include "platform/SerialCandidates.h"

namespace {

// Only for an on-board slot that sysfs cannot judge (SysfsSerial.cpp), and
// once a run: a later discovery (a port that moved) asks no port again.
std::optional<int> AskUartType(const std::string& devicePath) {
  static std::map<std::string, std::optional<int>> answers;
  if (auto it = answers.find(devicePath); it != answers.end()) return it->second;
  std::optional<int> type;
  const int fd = open(devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) type = serial.type;
    close(fd);
  }
  answers[devicePath] = type;
  return type;
}

// The numbers given in this run stay for its rest, kept in the file or not.
CPortNumbers& RunNumbers() {
  static CPortNumbers numbers;
  return numbers;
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

// This run's numbers first, then the file's where they do not clash.
std::vector<SerialPortInfo> NumberWith(const std::vector<SerialCandidate>& comDir,
                                       const std::vector<SerialCandidate>& devices, CPortNumbers* pRun,
                                       CPortNumbers& kept, bool& bKeptMore) {
  CPortNumbers known;
  if (pRun != nullptr) {
    for (const PortRecord& r : pRun->Records()) known.Add(r.nPort, r.identity);
  }
  for (const PortRecord& r : kept.Records()) known.Add(r.nPort, r.identity);
  std::vector<PortRecord> given;
  std::vector<SerialPortInfo> ports = NumberPorts(comDir, devices, known, given);
  bKeptMore = false;
  for (const PortRecord& r : given) {
    if (pRun != nullptr) pRun->Add(r.nPort, r.identity);
    if (kept.NumberOf(r.identity) == 0) bKeptMore = kept.Add(r.nPort, r.identity) || bKeptMore;
  }
  return ports;
}

}  // namespace

SerialPortSources SystemSerialPortSources() {
  SerialPortSources sources = SystemOpenSources();
  sources.uartType = AskUartType;
  return sources;
}

SerialPortSources SystemOpenSources() {
  SerialPortSources sources;
  const char* pszDir = std::getenv("KELVORA_COM_DIR");
  if (pszDir != nullptr) sources.comDir = pszDir;
  sources.numbersFile = PortNumberFilePath();
  sources.pRunNumbers = &RunNumbers();
  return sources;
}

std::vector<SerialPortInfo> EnumerateSerialPorts(const SerialPortSources& sources) {
  std::vector<SerialCandidate> comDir = ReadComDirEntries(sources.comDir);
  std::vector<SerialCandidate> devices = ReadSysfsSerialDevices(sources);
  DropDevicesOfComDir(comDir, devices);

  std::vector<SerialPortInfo> ports;
  auto number = [&](CPortNumbers& kept) {
    bool bKeptMore = false;
    ports = NumberWith(comDir, devices, sources.pRunNumbers, kept, bKeptMore);
    return bKeptMore;
  };
  if (sources.numbersFile.empty()) {
    CPortNumbers none;
    number(none);
  } else {
    UpdatePortNumberFile(sources.numbersFile, number);
  }
  return ports;
}

std::string PortPathOf(const SerialPortSources& sources, int nPort) {
  if (nPort < 1 || nPort > MAX_SERIAL_PORT_NUMBER) return {};
  // An entry of the ports directory sets its number without any numbering.
  for (const SerialCandidate& entry : ReadComDirEntries(sources.comDir)) {
    if (entry.nUsual == nPort) return entry.info.path;
  }
  for (const SerialPortInfo& port : EnumerateSerialPorts(sources)) {
    if (port.nPort == nPort) return port.path;
  }
  return {};
}

PortCheck CheckPortDevice(const SerialPortSources& sources, const std::string& path, const std::string& identity) {
  std::vector<SerialCandidate> all = ReadComDirEntries(sources.comDir);
  SerialPortSources unasked = sources;
  unasked.uartType = nullptr;
  std::vector<SerialCandidate> devices = ReadSysfsSerialDevices(unasked);
  all.insert(all.end(), devices.begin(), devices.end());
  bool bFound = false;
  for (const SerialCandidate& c : all) {
    if (c.info.path != path) continue;
    if (c.info.identity == identity) return PortCheck::Same;
    bFound = true;
  }
  return bFound ? PortCheck::Different : PortCheck::Gone;
}
