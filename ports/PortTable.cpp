#include "ports/PortTable.h"

#include <cstdio>

namespace {

PortTable InitialTable() {
  PortTable table;
  ResetPortTable(table);
  return table;
}

}  // namespace

PortTable g_portTable = InitialTable();

void ResetPortTable(PortTable& table) {
  table.fill(PortEntry{});
  for (int i = 0; i < 6; ++i) {
    table[static_cast<std::size_t>(i)].nPort = i + 1;
    std::snprintf(table[static_cast<std::size_t>(i)].szName, PORT_NAME_SIZE, "COM%d", i + 1);
  }
}

int PortRowsInUse(const PortTable& table) {
  int n = 0;
  while (n < PORT_TABLE_ROWS && table[static_cast<std::size_t>(n)].nPort != 0) ++n;
  return n;
}

// Discovery of the machine's own ports comes with the registry view of the
// system; until then the table keeps its initial rows.
BOOL DiscoverPorts(PortTable& table) {
  ResetPortTable(table);
  return FALSE;
}
