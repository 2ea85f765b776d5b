/*
 * Turns lines that pair a COM number with a network address into port records of the kind used for
 * serial devices. NetAddressLines picks such lines out of a file's text; NetPortRows parses and
 * filters numbered lines and has NetPortInfo build the record for each one kept.
 */
#include "ports/machine/NetPortRows.h"

#include <algorithm>

#include "netport/NetAddress.h"
#include "ports/machine/SerialCandidates.h"

namespace {

std::string_view Trim(std::string_view text) {
  // The carriage return goes too, so lines ending in CR LF read like those ending in LF.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "COMn" with n from 1 to MAX_SERIAL_PORT_NUMBER, no leading zero; 0 otherwise.
int PortWord(std::string_view word) {
  // Six characters leave room for three digits at most, so n cannot pass 999. A mixed-case "Com5"
  // is refused.
  if (word.size() < 4 || word.size() > 6 || (word.substr(0, 3) != "COM" && word.substr(0, 3) != "com")) return 0;
  if (word[3] == '0') return 0;
  int n = 0;
  for (char c : word.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= MAX_SERIAL_PORT_NUMBER ? n : 0;
}

}  // namespace

SerialPortInfo NetPortInfo(int nPort, const std::string& addressText) {
  SerialPortInfo info;
  info.nPort = nPort;
  info.path = addressText;
  info.friendlyName = "Network port (" + addressText + ")";
  // The address stands alone when the longer label would exceed the limit; it is not itself cut
  // here.
  if (info.friendlyName.size() > PORT_NAME_LIMIT) info.friendlyName = addressText;
  info.kind = SerialKind::Network;
  info.hardwareId = "NET";
  // The registry view's key names take no backslash; an address has none.
  info.instanceId = "COM" + std::to_string(nPort);
  info.identity = std::string(NET_IDENTITY_PREFIX) + addressText;
  return info;
}

std::vector<SerialPortInfo> NetPortRows(const std::vector<NumberedText>& lines, const std::vector<int>& taken,
                                        const std::function<void(const std::string& line)>& notice) {
  std::vector<SerialPortInfo> rows;
  for (const NumberedText& line : lines) {
    // Text that does not look like an address is passed over silently; only a line that does and
    // then fails to parse gives a notice.
    if (!LooksLikeNetAddress(line.text)) continue;
    NetAddress address;
    std::string why;
    if (!ParseNetAddress(line.text, address, why)) {
      if (notice) notice("the port-number file's line for COM" + std::to_string(line.nPort) + ": " + why);
      continue;
    }
    // Tested after parsing, so a bad address is reported even when its number is taken.
    if (std::find(taken.begin(), taken.end(), line.nPort) != taken.end()) continue;
    rows.push_back(NetPortInfo(line.nPort, FormatNetAddress(address)));
  }
  return rows;
}

std::vector<NumberedText> NetAddressLines(std::string_view fileText) {
  std::vector<NumberedText> lines;
  while (!fileText.empty()) {
    const std::size_t end = std::min(fileText.find('\n'), fileText.size());
    const std::string_view line = Trim(fileText.substr(0, end));
    // The last line may lack a newline: end is then the size of the text, and the clamp keeps end
    // + 1 from passing it.
    fileText.remove_prefix(std::min(end + 1, fileText.size()));
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const int nPort = PortWord(line.substr(0, space));
    const std::string_view rest = Trim(line.substr(space));
    if (nPort == 0 || !LooksLikeNetAddress(rest)) continue;
    // One address a number, the first line winning, as the numbering reads it.
    const bool bTaken = std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.nPort == nPort; });
    if (!bTaken) lines.push_back({nPort, std::string(rest)});
  }
  return lines;
}
