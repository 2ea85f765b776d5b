// The table of the machine's serial ports, as the chooser lists them, and
// its discovery over the registry view.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/registry/RegistryView.h"
#include "platform/system/Types.h"

inline constexpr int PORT_TABLE_ROWS = 128;
inline constexpr int PORT_NAME_SIZE = 128;  // bytes, terminator included
inline constexpr int MAX_PORT_NUMBER = 999;

struct PortEntry {
  int nPort = 0;  // n of COMn; 0 marks an empty row
  char szName[PORT_NAME_SIZE] = {};
  // The device discovery found for the row, where the system names it:
  // opening the row opens that device or refuses. Empty: the number alone.
  std::string path;
  std::string identity;
  bool bConsole = false;  // the system console: never preselected, opened only when asked
};

using PortTable = std::array<PortEntry, PORT_TABLE_ROWS>;

extern PortTable g_portTable;
extern BOOL g_bNT;  // the system is of the NT line: its device tree layout

// The table before any discovery: rows 0 to 5 are COM1 to COM6, the rest empty.
void InitPortTable(PortTable& table);

// Every row i becomes COM(i+1) with the default name.
void ResetPortTable(PortTable& table);

// Fills the table from the registry view; TRUE when at least one port was found.
BOOL DiscoverPorts(PortTable& table, IRegistryView& registry);
// The same over this machine's registry view.
BOOL DiscoverPorts(PortTable& table);

// The system's platform id (2 and more: NT line), 0 when unknown; sets g_bNT.
int DetectPlatform();

// The serial device map; nCount becomes the number of rows filled.
BOOL ReadSerialCommMap(PortTable& table, IRegistryView& registry, int& nCount);

// The device tree: friendly names for known ports, rows for present devices.
BOOL ScanEnumTree(PortTable& table, IRegistryView& registry, int nCount);

// Ascending port numbers.
int ComparePorts(const PortEntry& a, const PortEntry& b);

// The port number a text such as "COM3" yields: the first three non-blank
// characters skipped, then a decimal number from 1 to MAX_PORT_NUMBER; 0 when none.
int PortNumberFromText(std::string_view text);

// Sets a row's name; a longer name is cut to what the row holds.
void SetPortName(PortEntry& entry, std::string_view name);

// The rows in use: those before the first empty row.
int PortRowsInUse(const PortTable& table);

// False when the device the row names has given its path to another device
// since discovery: opening the row would reach the wrong device.
BOOL PortRowStillValid(const PortEntry& row);

// Fills the table again from this machine's registry view, after a port
// changed; returns the row that port nPort has then, -1 when none.
int RediscoverPorts(PortTable& table, int nPort);
