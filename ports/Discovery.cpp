// Port discovery: the serial device map first, then the tree of enumerated
// devices, where the ports get their friendly names.
#include <algorithm>
#include <string>

#include "platform/registry/RegistryView.h"
#include "ports/PortTable.h"
#include "ports/machine/SystemPorts.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

constexpr int VER_PLATFORM_WIN32_NT = 2;
constexpr std::size_t PORTNAME_MAX_LENGTH = 6;  // "COM999"
constexpr const char* SERIAL_COMM_KEY = "Hardware\\devicemap\\serialcomm";
// A key whose enumeration fails at every index would otherwise hold a level for ever.
constexpr int MAX_ENUM_ERRORS = 64;

class CKeyGuard {
 public:
  CKeyGuard(IRegistryView& registry, IRegistryView::Key key) : m_registry(registry), m_key(key) {}
  ~CKeyGuard() {
    if (m_key != 0) m_registry.CloseKey(m_key);
  }
  CKeyGuard(const CKeyGuard&) = delete;
  CKeyGuard& operator=(const CKeyGuard&) = delete;

 private:
  IRegistryView& m_registry;
  IRegistryView::Key m_key;
};

bool KeyExists(IRegistryView& registry, const std::string& path) {
  IRegistryView::Key key = 0;
  if (registry.OpenKey(IRegistryView::ROOT, path, key) != RegResult::Ok) return false;
  registry.CloseKey(key);
  return true;
}

// Empties the rows from nCount on and sorts the rows in use.
void FinishTable(PortTable& table, int nCount) {
  std::fill(table.begin() + nCount, table.end(), PortEntry{});
  std::stable_sort(table.begin(), table.begin() + nCount,
                   [](const PortEntry& a, const PortEntry& b) { return ComparePorts(a, b) < 0; });
}

void SetDefaultName(PortEntry& entry, int nPort) {
  entry.nPort = nPort;
  SetPortName(entry, FormatString(IDS_PORT_DEFAULT_NAME, nPort));
  entry.path.clear();
  entry.identity.clear();
  entry.bConsole = false;
}

// PORTNAME: "COM" in any letter case, at most six characters, a port number.
int PortFromPortName(IRegistryView& registry, IRegistryView::Key key) {
  std::string text;
  if (registry.QueryString(key, "PORTNAME", text) != RegResult::Ok) return 0;
  if (text.size() > PORTNAME_MAX_LENGTH || text.size() < 3) return 0;
  const std::string prefix = text.substr(0, 3);
  if (!std::equal(prefix.begin(), prefix.end(), "COM", [](char a, char b) { return (a & ~0x20) == b; })) return 0;
  return PortNumberFromText(text);
}

struct Instance {
  int nPort = 0;
  bool bPresent = false;  // a Control key: the device is there and running
  std::string friendlyName;
  std::string path;  // where a view names the device, else empty
  std::string identity;
  bool bConsole = false;
};

bool ReadInstance(IRegistryView& registry, IRegistryView::Key key, const std::string& path, Instance& inst) {
  IRegistryView::Key params = key;
  if (g_bNT && registry.OpenKey(IRegistryView::ROOT, path + "\\Device Parameters", params) != RegResult::Ok) {
    return false;
  }
  inst.nPort = PortFromPortName(registry, params);
  if (registry.QueryString(params, DEVICE_PATH_VALUE, inst.path) != RegResult::Ok) inst.path.clear();
  if (registry.QueryString(params, DEVICE_IDENTITY_VALUE, inst.identity) != RegResult::Ok) inst.identity.clear();
  std::string console;
  inst.bConsole = registry.QueryString(params, SYSTEM_CONSOLE_VALUE, console) == RegResult::Ok && console == "1";
  if (params != key) registry.CloseKey(params);
  if (inst.nPort == 0) return false;
  inst.bPresent = g_bNT && KeyExists(registry, path + "\\Control");
  return registry.QueryString(key, "FriendlyName", inst.friendlyName) == RegResult::Ok;
}

void TakeDevice(PortEntry& row, const Instance& inst, const std::string& name) {
  SetPortName(row, name);
  row.path = inst.path;
  row.identity = inst.identity;
  row.bConsole = inst.bConsole;
}

// Names a known port or adds the device's row; true when a row was added.
bool TakeInstance(PortTable& table, int& nCount, const Instance& inst) {
  auto end = table.begin() + nCount;
  auto row = std::find_if(table.begin(), end, [&](const PortEntry& e) { return e.nPort == inst.nPort; });
  if (row != end) {
    // On the NT line an absent device does not rename a port the map named.
    if (!g_bNT || row->szName[0] == '\0' || inst.bPresent) TakeDevice(*row, inst, inst.friendlyName);
    return false;
  }
  if (g_bNT && !inst.bPresent) return false;
  PortEntry& added = table[static_cast<std::size_t>(nCount++)];
  SetDefaultName(added, inst.nPort);
  TakeDevice(added, inst, inst.friendlyName.empty() ? std::string(added.szName) : inst.friendlyName);
  return true;
}

// Walks the child keys of path down nLevels levels and takes every instance.
bool WalkKeys(PortTable& table, IRegistryView& registry, IRegistryView::Key parent, const std::string& path,
              int nLevels, int& nCount) {
  bool bFound = false;
  std::string name;
  int nErrors = 0;
  for (int i = 0; nCount < PORT_TABLE_ROWS && nErrors < MAX_ENUM_ERRORS; ++i) {
    const RegResult rc = registry.EnumKey(parent, i, name);
    if (rc == RegResult::NoMoreItems) break;
    nErrors = rc == RegResult::Ok ? 0 : nErrors + 1;
    if (rc != RegResult::Ok) continue;
    std::string child = path;
    child.append("\\").append(name);
    IRegistryView::Key key = 0;
    if (registry.OpenKey(IRegistryView::ROOT, child, key) != RegResult::Ok) continue;
    CKeyGuard guard(registry, key);
    if (nLevels > 1) {
      bFound = WalkKeys(table, registry, key, child, nLevels - 1, nCount) || bFound;
      continue;
    }
    Instance inst;
    if (ReadInstance(registry, key, child, inst)) bFound = TakeInstance(table, nCount, inst) || bFound;
  }
  return bFound;
}

}  // namespace

int DetectPlatform() {
  // Every registry view, Windows' own and the one synthesized on Linux, has
  // the NT line's layout.
  g_bNT = TRUE;
  return VER_PLATFORM_WIN32_NT;
}

BOOL ReadSerialCommMap(PortTable& table, IRegistryView& registry, int& nCount) {
  nCount = 0;
  IRegistryView::Key key = 0;
  if (registry.OpenKey(IRegistryView::ROOT, SERIAL_COMM_KEY, key) != RegResult::Ok) return FALSE;
  bool bFound = false;
  std::string name;
  std::string data;
  for (int i = 0; i < PORT_TABLE_ROWS && nCount < PORT_TABLE_ROWS; ++i) {
    const RegResult rc = registry.EnumValue(key, i, name);
    if (rc == RegResult::NoMoreItems) break;
    if (rc != RegResult::Ok || registry.QueryString(key, name, data) != RegResult::Ok) continue;
    const int nPort = PortNumberFromText(data);
    if (nPort == 0) continue;
    SetDefaultName(table[static_cast<std::size_t>(nCount++)], nPort);
    bFound = true;
  }
  registry.CloseKey(key);
  if (bFound) FinishTable(table, nCount);
  return bFound ? TRUE : FALSE;
}

BOOL ScanEnumTree(PortTable& table, IRegistryView& registry, int nCount) {
  if (nCount >= PORT_TABLE_ROWS) return FALSE;
  const std::string root = g_bNT ? "System\\CurrentControlSet\\Enum" : "Enum";
  IRegistryView::Key key = 0;
  if (registry.OpenKey(IRegistryView::ROOT, root, key) != RegResult::Ok) return FALSE;
  const bool bFound = WalkKeys(table, registry, key, root, 3, nCount);
  registry.CloseKey(key);
  if (bFound) FinishTable(table, nCount);
  return bFound ? TRUE : FALSE;
}

BOOL DiscoverPorts(PortTable& table, IRegistryView& registry) {
  DetectPlatform();
  ResetPortTable(table);
  int nCount = 0;
  const BOOL bMap = ReadSerialCommMap(table, registry, nCount);
  const BOOL bTree = ScanEnumTree(table, registry, nCount);
  return bMap || bTree ? TRUE : FALSE;
}

BOOL DiscoverPorts(PortTable& table) { return DiscoverPorts(table, *CreateSystemRegistry()); }

int RediscoverPorts(PortTable& table, int nPort) {
  DiscoverPorts(table);
  const int nRows = PortRowsInUse(table);
  for (int i = 0; i < nRows; ++i) {
    if (table[static_cast<std::size_t>(i)].nPort == nPort) return i;
  }
  return -1;
}
