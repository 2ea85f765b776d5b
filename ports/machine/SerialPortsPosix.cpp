// The machine's serial devices with the numbers they keep.
#include "ports/machine/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "ascii/VisibleText.h"
#include "ports/machine/NetPortRows.h"
#include "ports/machine/PortNumberFile.h"
#include "ports/machine/PortNumbering.h"
#include "ports/machine/SerialCandidates.h"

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

std::string SocketIdentity(const SerialCandidate& c) { return c.info.identity + ":at=" + c.socket; }

// Clones that share a serial number would swap identities whenever the
// kernel names them in another order: each is told by its socket. Once seen
// shared, an identity stays told by socket, so that an adapter keeps its
// number whether or not its twin is plugged in; the number the identity
// held alone is given up. True when the records changed.
bool TellClonesApart(std::vector<SerialCandidate>& devices, CPortNumbers& kept, CPortNumbers* pRun) {
  std::map<std::string, int> count;
  for (const SerialCandidate& c : devices) {
    if (!c.socket.empty()) ++count[c.info.identity];
  }
  bool bChanged = false;
  for (const auto& [identity, n] : count) {
    if (n < 2) continue;
    if (pRun != nullptr) pRun->MarkShared(identity);
    if (!kept.MarkShared(identity)) continue;
    kept.Remove(identity);
    bChanged = true;
  }
  for (SerialCandidate& c : devices) {
    const bool bShared = kept.IsShared(c.info.identity) || (pRun != nullptr && pRun->IsShared(c.info.identity));
    if (bShared && !c.socket.empty()) c.info.identity = SocketIdentity(c);
  }
  return bChanged;
}

std::string NowStamp(const SerialPortSources& sources) {
  return sources.seen.empty() ? SeenStamp(static_cast<std::int64_t>(std::time(nullptr))) : sources.seen;
}

std::string ReuseNotice(const PortReuse& reuse) {
  return "COM" + std::to_string(reuse.nPort) + " is given to " + reuse.identity +
         ": no number was free, and it was kept for " + reuse.formerIdentity +
         (reuse.formerSeen.empty() ? std::string(", not seen for long") : ", last seen " + reuse.formerSeen) + ".";
}

// The file's lines that keep a number for a network address, beside the
// devices; an entry of the ports directory wins over them.
void AddNetPorts(const CPortNumbers& kept, const SerialPortSources& sources, std::vector<SerialPortInfo>& ports) {
  std::vector<NumberedText> lines;
  lines.reserve(kept.Records().size());
  for (const PortRecord& r : kept.Records()) lines.push_back({r.nPort, r.identity});
  std::vector<int> taken;
  taken.reserve(ports.size());
  for (const SerialPortInfo& port : ports) taken.push_back(port.nPort);
  const std::vector<SerialPortInfo> rows = NetPortRows(lines, taken, sources.notice);
  if (rows.empty()) return;
  ports.insert(ports.end(), rows.begin(), rows.end());
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
}

// This run's numbers first, then the file's where they do not clash.
std::vector<SerialPortInfo> NumberWith(const std::vector<SerialCandidate>& comDir, std::vector<SerialCandidate> devices,
                                       const SerialPortSources& sources, CPortNumbers& kept, bool& bKeptMore) {
  CPortNumbers* pRun = sources.pRunNumbers;
  bKeptMore = TellClonesApart(devices, kept, pRun);
  CPortNumbers known;
  if (pRun != nullptr) {
    for (const PortRecord& r : pRun->Records()) known.Add(r.nPort, r.identity);
  }
  for (const PortRecord& r : kept.Records()) {
    if (!known.Add(r.nPort, r.identity, r.seen)) known.SetSeen(r.identity, r.seen);
  }
  NumberingChanges changes;
  const std::string seen = NowStamp(sources);
  std::vector<SerialPortInfo> ports = NumberPorts(comDir, devices, known, seen, changes);
  for (const PortReuse& reuse : changes.reused) {
    if (pRun != nullptr) pRun->Remove(reuse.formerIdentity);
    bKeptMore = kept.Remove(reuse.formerIdentity) || bKeptMore;
    if (sources.notice) sources.notice(ReuseNotice(reuse));
  }
  for (const PortRecord& r : changes.given) {
    if (pRun != nullptr) pRun->Add(r.nPort, r.identity);
    if (kept.NumberOf(r.identity) == 0) bKeptMore = kept.Add(r.nPort, r.identity, seen) || bKeptMore;
  }
  for (const SerialCandidate& device : devices) bKeptMore = kept.SetSeen(device.info.identity, seen) || bKeptMore;
  AddNetPorts(kept, sources, ports);
  return ports;
}

// The notices of the system's sources, each line once a run.
std::function<void(const std::string&)>& NoticeSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

void PassNotice(const std::string& line) {
  static std::set<std::string> told;
  // A notice may quote a file's name or line: nothing in it acts on the terminal.
  if (NoticeSink() && told.insert(line).second) NoticeSink()(VisibleText(line));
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
  sources.procDir = "/proc";
  sources.numbersFile = PortNumberFilePath();
  sources.pRunNumbers = &RunNumbers();
  sources.notice = PassNotice;
  return sources;
}

void SetSerialPortNotice(std::function<void(const std::string& line)> notice) { NoticeSink() = std::move(notice); }

std::vector<SerialPortInfo> EnumerateSerialPorts(const SerialPortSources& sources) {
  std::vector<SerialCandidate> comDir = ReadComDirEntries(sources.comDir, sources.notice);
  std::vector<SerialCandidate> devices = ReadSysfsSerialDevices(sources);
  DropDevicesOfComDir(comDir, devices);

  std::vector<SerialPortInfo> ports;
  auto number = [&](CPortNumbers& kept) {
    bool bKeptMore = false;
    ports = NumberWith(comDir, devices, sources, kept, bKeptMore);
    return bKeptMore;
  };
  if (sources.numbersFile.empty()) {
    CPortNumbers none;
    number(none);
  } else if (UpdatePortNumberFile(sources.numbersFile, number, sources.notice) == PortFileResult::NotKept) {
    for (SerialPortInfo& port : ports) port.bNotKept = port.kind != SerialKind::ComDir;
  }
  // An entry whose device is gone keeps its number from every other device,
  // but there is nothing to choose.
  std::set<std::string> absent;
  for (const SerialCandidate& entry : comDir) {
    if (entry.bAbsent) absent.insert(entry.info.path);
  }
  std::erase_if(ports, [&](const SerialPortInfo& p) { return p.kind == SerialKind::ComDir && absent.count(p.path); });
  return ports;
}

std::vector<AbsentPort> AbsentComDirPorts(const SerialPortSources& sources) {
  std::vector<AbsentPort> absent;
  for (const SerialCandidate& entry : ReadComDirEntries(sources.comDir)) {
    if (!entry.bAbsent) continue;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.info.path, error).string();
    absent.push_back({entry.nUsual, entry.info.path, error ? std::string() : VisibleText(target)});
  }
  std::sort(absent.begin(), absent.end(), [](const AbsentPort& a, const AbsentPort& b) { return a.nPort < b.nPort; });
  return absent;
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
  auto twins = [&](const SerialCandidate& c) {
    return std::count_if(all.begin(), all.end(), [&](const auto& d) { return d.info.identity == c.info.identity; });
  };
  bool bFound = false;
  for (const SerialCandidate& c : all) {
    if (c.info.path != path) continue;
    // A clone is known by its socket (TellClonesApart); by its serial number
    // alone it cannot be told from a twin plugged in since.
    if (!c.socket.empty() && SocketIdentity(c) == identity) return PortCheck::Same;
    if (c.info.identity == identity && twins(c) == 1) return PortCheck::Same;
    bFound = true;
  }
  return bFound ? PortCheck::Different : PortCheck::Gone;
}
