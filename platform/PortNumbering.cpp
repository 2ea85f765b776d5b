#include "platform/PortNumbering.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* FILE_HEADER =
    "# COM numbers of this machine's serial devices: a number, then the device\n"
    "# that keeps it. Delete a line to forget that number.\n";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "COMn identity" with n from 1 to MAX_SERIAL_PORT_NUMBER; 0 otherwise.
int ParseLine(std::string_view line, std::string_view& identity) {
  line = Trim(line);
  if (line.size() < 5 || (line.substr(0, 3) != "COM" && line.substr(0, 3) != "com")) return 0;
  std::size_t i = 3;
  int n = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && n <= MAX_SERIAL_PORT_NUMBER) {
    n = n * 10 + (line[i++] - '0');
  }
  if (i == 3 || line[3] == '0' || n > MAX_SERIAL_PORT_NUMBER || i >= line.size() || line[i] != ' ') return 0;
  identity = Trim(line.substr(i));
  const bool bControl = std::any_of(identity.begin(), identity.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  return identity.empty() || bControl ? 0 : n;
}

int LowestFree(const CPortNumbers& known, const std::set<int>& taken) {
  int n = 1;
  while (n <= MAX_SERIAL_PORT_NUMBER && (known.IsTaken(n) || taken.count(n) != 0)) ++n;
  return n;
}

// Board UARTs first, then USB, Bluetooth and the rest; within a kind by identity.
bool IdentityOrder(const SerialCandidate* a, const SerialCandidate* b) {
  auto rank = [](SerialKind kind) {
    return kind == SerialKind::OnBoard ? 0 : kind == SerialKind::Usb ? 1 : kind == SerialKind::Bluetooth ? 2 : 3;
  };
  const int ra = rank(a->info.kind);
  const int rb = rank(b->info.kind);
  return ra != rb ? ra < rb : a->info.identity < b->info.identity;
}

}  // namespace

int CPortNumbers::NumberOf(std::string_view identity) const {
  auto it =
      std::find_if(m_records.begin(), m_records.end(), [&](const PortRecord& r) { return r.identity == identity; });
  return it == m_records.end() ? 0 : it->nPort;
}

bool CPortNumbers::IsTaken(int nPort) const {
  return std::any_of(m_records.begin(), m_records.end(), [&](const PortRecord& r) { return r.nPort == nPort; });
}

bool CPortNumbers::Add(int nPort, std::string_view identity) {
  if (nPort < 1 || nPort > MAX_SERIAL_PORT_NUMBER || identity.empty()) return false;
  if (IsTaken(nPort) || NumberOf(identity) != 0) return false;
  m_records.push_back({nPort, std::string(identity)});
  return true;
}

CPortNumbers ParsePortNumbers(std::string_view text) {
  CPortNumbers numbers;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view identity;
    const int n = ParseLine(text.substr(0, end), identity);
    if (n != 0) numbers.Add(n, identity);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return numbers;
}

std::string FormatPortNumbers(const CPortNumbers& numbers) {
  std::vector<PortRecord> records = numbers.Records();
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
  std::string text = FILE_HEADER;
  for (const PortRecord& r : records) text += "COM" + std::to_string(r.nPort) + " " + r.identity + "\n";
  return text;
}

std::vector<SerialPortInfo> NumberPorts(std::vector<SerialCandidate> comDir, std::vector<SerialCandidate> devices,
                                        CPortNumbers& known, std::vector<PortRecord>& given) {
  std::set<int> taken;  // given in this call, the ports directory's included
  std::vector<SerialPortInfo> ports;
  auto assign = [&](SerialCandidate& c, int n, bool bNew) {
    c.info.nPort = n;
    taken.insert(n);
    ports.push_back(c.info);
    if (bNew && known.Add(n, c.info.identity)) given.push_back({n, c.info.identity});
  };
  for (SerialCandidate& entry : comDir) assign(entry, entry.nUsual, false);

  std::vector<SerialCandidate*> fresh;
  for (SerialCandidate& device : devices) {
    const int n = known.NumberOf(device.info.identity);
    if (n != 0 && taken.count(n) == 0) {
      assign(device, n, false);
    } else if (n != 0) {
      fresh.push_back(&device);  // the ports directory took its number
    } else if (!device.bUndecided) {
      const bool bUsualFree = device.nUsual > 0 && !known.IsTaken(device.nUsual) && taken.count(device.nUsual) == 0;
      if (bUsualFree) {
        assign(device, device.nUsual, true);
      } else {
        fresh.push_back(&device);
      }
    }
  }
  std::sort(fresh.begin(), fresh.end(), IdentityOrder);
  for (SerialCandidate* device : fresh) {
    const int n = LowestFree(known, taken);
    if (n > MAX_SERIAL_PORT_NUMBER) break;
    if (known.NumberOf(device->info.identity) != 0) {
      // Held for this run only: the device keeps its own number for later.
      device->info.nKept = known.NumberOf(device->info.identity);
      assign(*device, n, false);
      given.push_back({n, device->info.identity});
    } else {
      assign(*device, n, true);
    }
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
  return ports;
}
