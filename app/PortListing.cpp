#include "app/PortListing.h"

#include "app/ExitStatus.h"
#include "ascii/VisibleText.h"
#include "ports/PortDlg.h"
#include "ports/machine/SystemPorts.h"

namespace {

constexpr std::string_view COMDIR_PREFIX = "comdir:";
constexpr std::string_view NET_PREFIX = "net:";

std::string IdentityText(const ListedDevice& device) {
  const std::string& identity = device.identity;
  if (identity.empty()) return {};
  // An entry of the ports directory sets its number; nothing is kept for it.
  if (identity.compare(0, COMDIR_PREFIX.size(), COMDIR_PREFIX) == 0) {
    return " - set by " + identity.substr(COMDIR_PREFIX.size());
  }
  // A network address keeps the number its line of the file gives it.
  if (identity.compare(0, NET_PREFIX.size(), NET_PREFIX) == 0) return " - kept by the port-number file";
  if (device.bNotKept) return " - numbered as " + identity + " for this run only";
  if (device.nKept == 0) return " - kept as " + identity;
  return " - kept as " + identity + " (its COM" + std::to_string(device.nKept) + " is taken by KELVORA_COM_DIR)";
}

std::string AbsentText(const AbsentPort& port) {
  const std::string entry = VisibleText(port.entry);
  if (port.target.empty()) return " - no device: " + entry + " leads to nothing";
  return " - no device: " + entry + " leads to " + port.target + ", which does not exist";
}

}  // namespace

std::vector<std::string> PortListingLines(const PortTable& table, const std::function<ListedDevice(int)>& deviceOf,
                                          const std::vector<AbsentPort>& absent) {
  CPortDlg dlg;
  dlg.OnInitDialog(table);
  std::vector<std::string> lines;
  auto nextAbsent = absent.begin();
  // The absent entries before number nPort, each on a line of its own.
  auto absentBefore = [&](int nPort) {
    for (; nextAbsent != absent.end() && nextAbsent->nPort < nPort; ++nextAbsent) {
      lines.push_back("COM" + std::to_string(nextAbsent->nPort) + AbsentText(*nextAbsent));
    }
  };
  for (std::size_t i = 0; i < dlg.Entries().size(); ++i) {
    std::string line = dlg.Entries()[i];
    const PortEntry& row = table[i];
    absentBefore(row.nPort);
    const ListedDevice now = deviceOf(row.nPort);
    const ListedDevice device = row.path.empty() ? now : ListedDevice{row.path, row.identity, now.nKept, now.bNotKept};
    if (device.path.empty() && nextAbsent != absent.end() && nextAbsent->nPort == row.nPort) {
      line += AbsentText(*nextAbsent++);
    } else if (device.path.empty()) {
      line += " - no device";
    } else if (line.find(device.path) == std::string::npos) {
      line += " - " + VisibleText(device.path);
    }
    lines.push_back(line + IdentityText(device));
  }
  absentBefore(MAX_SERIAL_PORT_NUMBER + 1);
  return lines;
}

int ListPorts(const UpdateSettings& settings, std::FILE* out) {
  const SystemPorts ports = ReadSystemPorts();
  PortTable table;
  InitPortTable(table);
  if (!settings.bSkipDiscovery) DiscoverPorts(table, *ports.pRegistry);
  auto deviceOf = [&ports](int nPort) {
    const SystemPortDevice device = ports.deviceOf(nPort);
    return ListedDevice{device.path, device.identity, device.nKept, device.bNotKept};
  };
  for (const std::string& line : PortListingLines(table, deviceOf, ports.absent)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  // A listing cut short by a full disk or a closed pipe must not pass for a whole one.
  return std::fflush(out) == 0 && std::ferror(out) == 0 ? 0 : EXIT_OUTPUT;
}
