#include "app/PortListing.h"

#include "platform/SystemPorts.h"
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
  const SystemPorts ports = ReadSystemPorts();
  PortTable table;
  InitPortTable(table);
  if (!settings.bSkipDiscovery) DiscoverPorts(table, *ports.pRegistry);
  for (const std::string& line : PortListingLines(table, ports.pathOf)) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return 0;
}
