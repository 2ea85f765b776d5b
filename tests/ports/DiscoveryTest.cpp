// Port discovery over an in-memory registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/PortTable.h"
#include "ports/machine/MergedRegistry.h"
#include "ports/machine/NetPortRows.h"
#include "ports/machine/PortKeys.h"

namespace {

constexpr const char* MAP = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* ENUM_NT = "SYSTEM\\CurrentControlSet\\Enum\\";

using Rows = std::vector<std::string>;  // "COM3|name" for each row in use

Rows RowsInUse(const PortTable& table) {
  Rows rows;
  for (int i = 0; i < PortRowsInUse(table); ++i) {
    const PortEntry& row = table[static_cast<std::size_t>(i)];
    rows.push_back("COM" + std::to_string(row.nPort) + "|" + row.szName);
  }
  return rows;
}

std::string Default(int n) { return "COM" + std::to_string(n) + "|Communication Port (COM" + std::to_string(n) + ")"; }

Rows DefaultTable() {
  Rows rows;
  for (int n = 1; n <= PORT_TABLE_ROWS; ++n) rows.push_back(Default(n));
  return rows;
}

struct Device {
  const char* path;  // enumerator\device\instance
  const char* portName;
  const char* friendlyName;  // nullptr: no such value
  bool bControl;
};

void AddDevice(CMemoryRegistry& reg, const Device& d) {
  const std::string instance = std::string(ENUM_NT) + d.path;
  reg.SetValue(instance + "\\Device Parameters", "PORTNAME", d.portName);
  if (d.friendlyName != nullptr) reg.SetValue(instance, "FriendlyName", d.friendlyName);
  if (d.bControl) reg.AddKey(instance + "\\Control");
}

struct DiscoveryCase {
  const char* name;
  std::function<void(CMemoryRegistry&)> build;
  BOOL bFound;
  Rows rows;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FillsTheTable) {
  const DiscoveryCase& c = GetParam();
  CMemoryRegistry reg;
  c.build(reg);
  PortTable table;
  InitPortTable(table);
  EXPECT_EQ(DiscoverPorts(table, reg), c.bFound);
  EXPECT_EQ(RowsInUse(table), c.rows);
  EXPECT_TRUE(g_bNT);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Discovery,
    ::testing::Values(DiscoveryCase{"NoSources", [](CMemoryRegistry&) {}, FALSE, DefaultTable()},
                      DiscoveryCase{"EmptySources",
                                    [](CMemoryRegistry& r) {
                                      r.AddKey(MAP);
                                      r.AddKey(ENUM_NT);
                                    },
                                    FALSE, DefaultTable()},
                      DiscoveryCase{"MapOnlySorted",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "\\Device\\Serial2", "COM3");
                                      r.SetValue(MAP, "\\Device\\Serial0", "COM1");
                                    },
                                    TRUE, Rows{Default(1), Default(3)}},
                      DiscoveryCase{"PresentDeviceNamesAMapPort",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "a", "COM5");
                                      AddDevice(r, {"USB\\VID_1\\x", "COM5", "USB UART (COM5)", true});
                                    },
                                    TRUE, Rows{"COM5|USB UART (COM5)"}},
                      DiscoveryCase{"AbsentDeviceKeepsTheDefaultName",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "a", "COM5");
                                      AddDevice(r, {"USB\\VID_1\\x", "COM5", "USB UART (COM5)", false});
                                    },
                                    TRUE, Rows{Default(5)}},
                      DiscoveryCase{"PresentDeviceOutsideTheMapIsAddedInOrder",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "a", "COM9");
                                      AddDevice(r, {"USB\\VID_1\\x", "COM7", "Modem (COM7)", true});
                                    },
                                    TRUE, Rows{"COM7|Modem (COM7)", Default(9)}},
                      DiscoveryCase{"AbsentDeviceOutsideTheMapAddsNothing",
                                    [](CMemoryRegistry& r) {
                                      AddDevice(r, {"USB\\VID_1\\x", "COM7", "Modem (COM7)", false});
                                    },
                                    FALSE, DefaultTable()},
                      DiscoveryCase{"PortNameRules",
                                    [](CMemoryRegistry& r) {
                                      AddDevice(r, {"A\\B\\lower", "com12", "Lower", true});
                                      AddDevice(r, {"A\\B\\long", "COM1000", "Long", true});
                                      AddDevice(r, {"A\\B\\zero", "COM0", "Zero", true});
                                      AddDevice(r, {"A\\B\\lpt", "LPT1", "Printer", true});
                                      AddDevice(r, {"A\\B\\nofriendly", "COM8", nullptr, true});
                                      AddDevice(r, {"A\\B\\emptyname", "COM6", "", true});
                                      r.SetValue(std::string(ENUM_NT) + "A\\B\\dword\\Device Parameters", "PORTNAME",
                                                 "COM2", REG_DWORD);
                                      r.AddKey(std::string(ENUM_NT) + "A\\B\\dword\\Control");
                                      r.SetValue(std::string(ENUM_NT) + "A\\B\\dword", "FriendlyName", "Dword");
                                    },
                                    TRUE, Rows{Default(6), "COM12|Lower"}},
                      DiscoveryCase{"MapValueRules",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "big", "COM1000");
                                      r.SetValue(MAP, "dword", "COM2", REG_DWORD);
                                      r.SetValue(MAP, "letters", "COMX");
                                      r.SetValue(MAP, "spaced", "COM 4");
                                      r.SetValue(MAP, "short", "CO");
                                    },
                                    TRUE, Rows{Default(4)}},
                      DiscoveryCase{"EmptyFriendlyNameOfAPresentDeviceRenamesAMapPort",
                                    [](CMemoryRegistry& r) {
                                      r.SetValue(MAP, "a", "COM2");
                                      AddDevice(r, {"A\\B\\c", "COM2", "", true});
                                    },
                                    TRUE, Rows{"COM2|"}},
                      DiscoveryCase{"LongFriendlyNameIsCut",
                                    [](CMemoryRegistry& r) {
                                      AddDevice(r, {"A\\B\\c", "COM3", std::string(300, 'x').c_str(), true});
                                    },
                                    TRUE, Rows{"COM3|" + std::string(PORT_NAME_SIZE - 1, 'x')}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DiscoveryLimits, KeepsTheFirst128PortsFoundSorted) {
  CMemoryRegistry reg;
  for (int n = 200; n > 0; --n) {
    const std::string number = std::to_string(n);  // "v" + a temporary trips GCC 12's -Wrestrict at -O3
    reg.SetValue(MAP, "v" + number, "COM" + number);
  }
  AddDevice(reg, {"A\\B\\c", "COM500", "Late", true});  // the table is full
  PortTable table;
  EXPECT_TRUE(DiscoverPorts(table, reg));
  EXPECT_EQ(PortRowsInUse(table), PORT_TABLE_ROWS);
  EXPECT_EQ(table.front().nPort, 73);  // only 128 indices of the map are read: COM200 down to COM73
  EXPECT_EQ(table.back().nPort, 200);
}

TEST(DiscoveryLimits, AKeyThatFailsToEnumerateEndsItsLevel) {
  // An enumeration that errs at every index must not hold discovery for ever.
  class CBrokenRegistry final : public IRegistryView {
   public:
    RegResult OpenKey(Key, std::string_view, Key& key) override {
      key = 1;
      return RegResult::Ok;
    }
    void CloseKey(Key) override {}
    RegResult EnumValue(Key, int, std::string&) override { return RegResult::Error; }
    RegResult EnumKey(Key, int, std::string&) override { return RegResult::Error; }
    RegResult QueryString(Key, std::string_view, std::string&) override { return RegResult::Error; }
  } reg;
  PortTable table;
  EXPECT_FALSE(DiscoverPorts(table, reg));
  EXPECT_EQ(RowsInUse(table), DefaultTable());
}

TEST(DiscoveryLimits, TheOlderLineReadsTheInstanceItselfAndNeedsNoControlKey) {
  CMemoryRegistry reg;
  reg.SetValue("Enum\\BIOS\\PNP0501\\0", "PORTNAME", "COM2");
  reg.SetValue("Enum\\BIOS\\PNP0501\\0", "FriendlyName", "Serial (COM2)");
  PortTable table;
  ResetPortTable(table);
  const BOOL bNT = g_bNT;
  g_bNT = FALSE;
  EXPECT_TRUE(ScanEnumTree(table, reg, 0));
  g_bNT = bNT;
  EXPECT_EQ(RowsInUse(table), Rows{"COM2|Serial (COM2)"});
}

TEST(PortNumberFromText, ReadsAsPercentStar3sPercentD) {
  const struct {
    const char* text;
    int n;
  } cases[] = {{"COM3", 3},
               {"com12", 12},
               {" COM 7", 7},
               {"LPT1", 1},
               {"COM999", 999},
               {"COM1000", 0},
               {"COM0", 0},
               {"COM-2", 0},
               {"COMX", 0},
               {"CO3", 0},
               {"", 0},
               {"   ", 0},
               {"COM99999999999999999999", 0},
               {"COM+4", 4},
               {"C 5", 5}};
  for (const auto& c : cases) EXPECT_EQ(PortNumberFromText(c.text), c.n) << '"' << c.text << '"';
}

TEST(PortTableTest, NamesAreCutWithoutSplittingACharacter) {
  PortEntry entry;
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // e acute, two bytes each
  SetPortName(entry, name);
  EXPECT_EQ(std::string(entry.szName).size(), PORT_NAME_SIZE - 2u);
}

// Windows: the port-number file's network ports beside the registry's own,
// as one view. The registry's names win where both have a key.
TEST(DiscoveryOverMergedViews, AddsTheNetworkRowsBesideTheSystemsPorts) {
  auto pSystem = std::make_unique<CMemoryRegistry>();
  pSystem->SetValue(MAP, "\\Device\\Serial0", "COM1");
  pSystem->SetValue(MAP, "\\Device\\Serial2", "COM3");
  AddDevice(*pSystem, {"ACPI\\PNP0501\\1", "COM3", "Onboard Port (COM3)", true});
  auto pNet = std::make_unique<CMemoryRegistry>();
  AddPortKeys(*pNet, NetPortInfo(12, "rfc2217://10.1.2.3:4001"));
  AddPortKeys(*pNet, NetPortInfo(2, "tcp://[::1]:7000"));
  CMergedRegistry merged(std::move(pSystem), std::move(pNet));
  PortTable table;
  InitPortTable(table);
  EXPECT_TRUE(DiscoverPorts(table, merged));
  EXPECT_EQ(RowsInUse(table), (Rows{Default(1), "COM2|Network port (tcp://[::1]:7000)", "COM3|Onboard Port (COM3)",
                                    "COM12|Network port (rfc2217://10.1.2.3:4001)"}));
  EXPECT_EQ(table[3].path, "rfc2217://10.1.2.3:4001");
  EXPECT_EQ(table[3].identity, "net:rfc2217://10.1.2.3:4001");
}

TEST(DiscoveryOverMergedViews, TheFirstViewsValuesWinAndKeysAreListedOnce) {
  auto pFirst = std::make_unique<CMemoryRegistry>();
  pFirst->SetValue("A\\B", "name", "first");
  pFirst->AddKey("A\\Shared");
  auto pSecond = std::make_unique<CMemoryRegistry>();
  pSecond->SetValue("A\\B", "name", "second");
  pSecond->SetValue("A\\B", "more", "only second");
  pSecond->AddKey("A\\shared");  // names compare without letter case
  pSecond->AddKey("A\\Own");
  CMergedRegistry merged(std::move(pFirst), std::move(pSecond));
  IRegistryView::Key key = 0;
  ASSERT_EQ(merged.OpenKey(IRegistryView::ROOT, "A\\B", key), RegResult::Ok);
  std::string value;
  EXPECT_EQ(merged.QueryString(key, "name", value), RegResult::Ok);
  EXPECT_EQ(value, "first");
  EXPECT_EQ(merged.QueryString(key, "more", value), RegResult::Ok);
  EXPECT_EQ(value, "only second");
  std::vector<std::string> names;
  std::string name;
  for (int i = 0; merged.EnumValue(key, i, name) == RegResult::Ok; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "more"}));
  merged.CloseKey(key);
  ASSERT_EQ(merged.OpenKey(IRegistryView::ROOT, "A", key), RegResult::Ok);
  names.clear();
  for (int i = 0; merged.EnumKey(key, i, name) == RegResult::Ok; ++i) names.push_back(name);
  EXPECT_EQ(names.size(), 3u);  // B, Shared and Own
  EXPECT_EQ(merged.OpenKey(IRegistryView::ROOT, "Nowhere", key), RegResult::NotFound);
}

TEST(NetPortRows, TheFileGivesAddressLinesAndPassesTheRestOver) {
  const std::string text =
      "# a comment\n"
      "COM3 usb:0403:6001:sn=A:if=00\n"
      "COM12 rfc2217://10.1.2.3:4001\n"
      "  COM13 tcp://[::1]:7000  \r\n"
      "COM12 tcp://10.9.9.9:1\n"  // COM12 is given already
      "COM14 rfc2217://10.1.2.3:0\n"
      "COM0 tcp://10.0.0.1:1\n"
      "COM1000 tcp://10.0.0.1:1\n"
      "seen COM12 2026-12-16T21:10:58Z\n";
  const std::vector<NumberedText> lines = NetAddressLines(text);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::string> said;
  const std::vector<SerialPortInfo> rows =
      NetPortRows(lines, {13}, [&](const std::string& line) { said.push_back(line); });
  ASSERT_EQ(rows.size(), 1u);  // COM13 is taken, COM14's address is bad
  EXPECT_EQ(rows[0].nPort, 12);
  EXPECT_EQ(rows[0].path, "rfc2217://10.1.2.3:4001");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("COM14"), std::string::npos) << said[0];
}

}  // namespace
