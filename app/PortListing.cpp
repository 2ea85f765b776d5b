#include "app/PortListing.h"

#include "platform/LinuxRegistry.h"
#include "platform/SerialPorts.h"
#include "ports/PortDlg.h"

std::vector<std::string> PortListingLines(const PortTable& table, const std::function<std::string(int)>& pathOf) {
  CPortDlg dlg;
  dlg.OnInitDialog(table);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < dlg.Entries().size(); ++i) {
    std::string line = dlg.Entries()[i];
    const std::string path = pathOf(table[i].nPort);
    if (path.empty()) {
      line += " - no device";
    } else if (line.find(path) == std::string::npos) {
      line += " - " + path;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int ListPorts(const UpdateSettings& settings, std::FILE* out) {
  // One look at the machine serves both the table and the paths.
  const std::vector<SerialPortInfo> ports = EnumerateSerialPorts(SystemSerialPortSources());
  PortTable table;
  InitPortTable(table);
  if (!settings.bSkipDiscovery) {
    CLinuxRegistry registry(ports);
    DiscoverPorts(table, registry);
  }
  auto pathOf = [&ports](int nPort) {
    for (const SerialPortInfo& port : ports) {
      if (port.nPort == nPort) return port.path;
    }
    return std::string();
  };
  for (const std::string& line : PortListingLines(table, pathOf)) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return 0;
}
