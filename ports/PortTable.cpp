#include "ports/PortTable.h"

#include <algorithm>
#include <cstring>

#include "ascii/Ascii.h"
#include "ports/machine/PortPath.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

PortTable InitialTable() {
  PortTable table;
  InitPortTable(table);
  return table;
}

// Where a cut may fall without splitting a UTF-8 character.
std::size_t CharacterBoundary(std::string_view text, std::size_t n) {
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

PortTable g_portTable = InitialTable();
BOOL g_bNT = FALSE;

void InitPortTable(PortTable& table) {
  table.fill(PortEntry{});
  for (int i = 0; i < 6; ++i) {
    table[static_cast<std::size_t>(i)].nPort = i + 1;
    SetPortName(table[static_cast<std::size_t>(i)], "COM" + std::to_string(i + 1));
  }
}

void ResetPortTable(PortTable& table) {
  for (int i = 0; i < PORT_TABLE_ROWS; ++i) {
    table[static_cast<std::size_t>(i)].nPort = i + 1;
    SetPortName(table[static_cast<std::size_t>(i)], FormatString(IDS_PORT_DEFAULT_NAME, i + 1));
    table[static_cast<std::size_t>(i)].path.clear();
    table[static_cast<std::size_t>(i)].identity.clear();
    table[static_cast<std::size_t>(i)].bConsole = false;
  }
}

int ComparePorts(const PortEntry& a, const PortEntry& b) { return a.nPort - b.nPort; }

// As "%*3s%d" reads it, without the undefined result of an overflowing number.
int PortNumberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  const std::size_t skipEnd = std::min(text.size(), i + 3);
  if (i == text.size()) return 0;
  while (i < skipEnd && !IsAsciiSpace(text[i])) ++i;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  bool bNegative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) bNegative = text[i++] == '-';
  if (i == text.size() || text[i] < '0' || text[i] > '9') return 0;
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n <= MAX_PORT_NUMBER; ++i) n = n * 10 + (text[i] - '0');
  return !bNegative && n >= 1 && n <= MAX_PORT_NUMBER ? static_cast<int>(n) : 0;
}

void SetPortName(PortEntry& entry, std::string_view name) {
  const std::size_t n = name.size() < PORT_NAME_SIZE ? name.size() : CharacterBoundary(name, PORT_NAME_SIZE - 1);
  std::memcpy(entry.szName, name.data(), n);
  entry.szName[n] = '\0';
}

int PortRowsInUse(const PortTable& table) {
  int n = 0;
  while (n < PORT_TABLE_ROWS && table[static_cast<std::size_t>(n)].nPort != 0) ++n;
  return n;
}

BOOL PortRowStillValid(const PortEntry& row) { return PortStillLeadsTo(row.path, row.identity) ? TRUE : FALSE; }
