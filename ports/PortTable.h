// The table of the machine's serial ports, as the chooser lists them.
#pragma once

#include <array>

#include "platform/Types.h"

inline constexpr int PORT_TABLE_ROWS = 128;
inline constexpr int PORT_NAME_SIZE = 128;

struct PortEntry {
  int nPort = 0;  // n of COMn; 0 marks an empty row
  char szName[PORT_NAME_SIZE] = {};
};

using PortTable = std::array<PortEntry, PORT_TABLE_ROWS>;

// Rows 0 to 5 are COM1 to COM6; the rest are empty.
void ResetPortTable(PortTable& table);

// Fills the table with the machine's ports; true when at least one was found.
BOOL DiscoverPorts(PortTable& table);

// The rows in use: those before the first empty row.
int PortRowsInUse(const PortTable& table);

extern PortTable g_portTable;
