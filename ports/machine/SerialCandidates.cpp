// The entries of the ports directory, and the texts every source shares.
#include "ports/machine/SerialCandidates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ascii/Ascii.h"
#include "ascii/VisibleText.h"
#include "netport/NetAddress.h"
#include "ports/machine/NetPortRows.h"

namespace fs = std::filesystem;

namespace {

// "comN", N from 1 to 999 without leading zeros (so one entry per number); 0 otherwise.
int ComEntryNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 6) return 0;
  if (!EqualsNoCase(std::string_view(name).substr(0, 3), "com")) return 0;
  if (name[3] == '0') return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!IsAsciiDigit(name[i])) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n <= MAX_SERIAL_PORT_NUMBER ? n : 0;
}

// A continuation byte of UTF-8 cannot begin a character.
std::size_t CharacterBoundary(const std::string& text, std::size_t n) {
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The address a regular comN file holds on its first line; anything else
// is said to notice and passed over.
bool ReadNetEntry(const fs::path& entry, int nPort, SerialCandidate& c,
                  const std::function<void(const std::string& line)>& notice) {
  constexpr std::size_t MAX_ENTRY_BYTES = 1024;  // an address is far shorter
  const std::string where = PrintableText(entry.string());
  std::ifstream file(entry, std::ios::binary);
  std::string text(MAX_ENTRY_BYTES + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  std::string why;
  NetAddress address;
  if (!file.eof() && !file) {
    why = "cannot be read.";
  } else if (text.size() > MAX_ENTRY_BYTES) {
    why = "is too large to hold a network address.";
  } else {
    const std::size_t end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t") - first + 1);
    const bool bMore = end != std::string::npos && text.find_first_not_of(" \t\r\n", end) != std::string::npos;
    if (bMore) {
      why = "holds more than one line; write only the address, " + std::string(NET_ADDRESS_FORMS) + ".";
    } else {
      ParseNetAddress(line, address, why);
    }
  }
  if (!why.empty()) {
    if (notice) notice(where + ": " + why + " The entry is passed over.");
    return false;
  }
  const SerialPortInfo net = NetPortInfo(nPort, FormatNetAddress(address));
  c.nUsual = nPort;
  c.description = "Network port";
  c.info = net;
  c.info.kind = SerialKind::ComDir;
  c.info.instanceId = entry.filename().string();
  c.info.identity = "comdir:" + where;
  return true;
}

// An entry that names no device now: its own path, which does not open.
SerialCandidate AbsentEntry(const fs::path& entry, int nPort) {
  SerialCandidate c;
  c.nUsual = nPort;
  c.bAbsent = true;
  c.description = "Serial device";
  c.info.path = entry.string();
  c.info.friendlyName = FriendlyPortName(c.description, PrintableText(c.info.path));
  c.info.kind = SerialKind::ComDir;
  c.info.hardwareId = "COMDIR";
  c.info.instanceId = entry.filename().string();
  c.info.identity = "comdir:" + PrintableText(entry.string());
  return c;
}

}  // namespace

std::string FriendlyPortName(const std::string& description, const std::string& path) {
  const std::string tail = " (" + path + ")";
  if (description.empty()) return path;
  std::string head = description;
  if (head.size() + tail.size() > PORT_NAME_LIMIT) {
    const std::size_t room = tail.size() < PORT_NAME_LIMIT ? PORT_NAME_LIMIT - tail.size() : 0;
    head = PrintableText(head.substr(0, CharacterBoundary(head, room)));
  }
  return head.empty() ? path : head + tail;
}

std::vector<SerialCandidate> ReadComDirEntries(const std::string& comDir,
                                               const std::function<void(const std::string& line)>& notice) {
  std::vector<SerialCandidate> entries;
  if (comDir.empty()) return entries;
  std::error_code ec;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(comDir, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
  std::sort(names.begin(), names.end());

  for (const fs::path& entry : names) {
    const int n = ComEntryNumber(entry.filename().string());
    const bool bTaken = std::any_of(entries.begin(), entries.end(), [n](const auto& e) { return e.nUsual == n; });
    if (n == 0 || bTaken) continue;
    // A regular file of its own (not a link) names a network address.
    if (fs::is_regular_file(fs::symlink_status(entry, ec))) {
      SerialCandidate c;
      if (ReadNetEntry(entry, n, c, notice)) entries.push_back(std::move(c));
      continue;
    }
    // Only an entry that leads to a device can be opened as a port. One that
    // leads nowhere (a link whose device is gone) still holds its number:
    // opening it says the device is absent, rather than opening whatever
    // device would take the number next.
    const fs::path target = fs::canonical(entry, ec);
    if (ec || !fs::is_character_file(target, ec)) {
      entries.push_back(AbsentEntry(entry, n));
      continue;
    }
    SerialCandidate c;
    c.nUsual = n;
    c.realPath = target.string();
    c.description = "Serial device";
    c.info.path = c.realPath;
    c.info.friendlyName = FriendlyPortName(c.description, PrintableText(c.realPath));
    c.info.kind = SerialKind::ComDir;
    c.info.hardwareId = "COMDIR";
    c.info.instanceId = entry.filename().string();
    c.info.identity = "comdir:" + PrintableText(entry.string());
    entries.push_back(std::move(c));
  }
  return entries;
}
