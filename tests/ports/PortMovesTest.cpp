// The port you pick is the port that opens: the machine's devices change
// between discovery and opening, and the chosen row opens its own device or
// refuses, never another one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SysfsFixture.h"
#include "ports/PortTable.h"
#include "ports/machine/LinuxRegistry.h"
#include "ports/machine/PortNumbering.h"
#include "ports/machine/SerialPorts.h"

namespace {

using Usb = CSysfsFixture::Usb;

// Clones: one serial number for both.
const Usb CLONE_1{"1-5", "0403", "6001", "FTDI", "Clone", "A50285BI"};
const Usb CLONE_2{"1-6", "0403", "6001", "FTDI", "Clone", "A50285BI"};

struct MoveCase {
  const char* name;
  std::function<void(CSysfsFixture&)> before;  // the machine at discovery
  std::function<void(CSysfsFixture&)> change;  // what happens before Open
  std::string opens;                           // the device Open reaches: "refused", "none" or a tty name
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class PortMoves : public ::testing::TestWithParam<MoveCase> {};

// The chosen row is the one on ttyUSB0 at discovery.
TEST_P(PortMoves, TheChosenRowOpensItsOwnDeviceOrRefuses) {
  const MoveCase& c = GetParam();
  CSysfsFixture machine;
  CPortNumbers run;
  SerialPortSources sources;
  sources.sysfsRoot = machine.Root();
  sources.devDir = machine.Dev();
  sources.pRunNumbers = &run;
  c.before(machine);

  CLinuxRegistry registry(sources);
  PortTable table;
  ASSERT_TRUE(DiscoverPorts(table, registry));
  const std::string chosenPath = machine.Dev() + "/ttyUSB0";
  const PortEntry* pRow = nullptr;
  for (int i = 0; i < PortRowsInUse(table); ++i) {
    if (table[static_cast<std::size_t>(i)].path == chosenPath) pRow = &table[static_cast<std::size_t>(i)];
  }
  ASSERT_NE(pRow, nullptr);
  ASSERT_FALSE(pRow->identity.empty());

  c.change(machine);
  std::string opens;
  if (CheckPortDevice(sources, pRow->path, pRow->identity) == PortCheck::Different) {
    opens = "refused";
  } else {
    const std::string path = PortPathOf(sources, pRow->nPort);
    opens = path.empty() ? "none" : path.substr(machine.Dev().size() + 1);
  }
  EXPECT_EQ(opens, c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortMoves,
    ::testing::Values(MoveCase{"Unchanged", [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB0", ADAPTER_B); },
                               [](CSysfsFixture&) {}, "ttyUSB0"},
                      // A sorts before B and would have taken B's number by the old rule.
                      MoveCase{"AdapterAddedBeforeTheChosenOne",
                               [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB0", ADAPTER_B); },
                               [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB1", ADAPTER_A); }, "ttyUSB0"},
                      MoveCase{"ChosenOneRemoved",
                               [](CSysfsFixture& m) {
                                 m.AddUsbSerial("ttyUSB0", ADAPTER_B);
                                 m.AddUsbSerial("ttyUSB1", ADAPTER_A);
                               },
                               [](CSysfsFixture& m) { m.Remove("ttyUSB0"); }, "none"},
                      MoveCase{"AnotherAdapterTookItsPath",
                               [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB0", ADAPTER_B); },
                               [](CSysfsFixture& m) {
                                 m.Remove("ttyUSB0");
                                 m.AddUsbSerial("ttyUSB0", ADAPTER_D);
                               },
                               "refused"},
                      MoveCase{"ChosenOneReplugged", [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB0", ADAPTER_B); },
                               [](CSysfsFixture& m) {
                                 m.Remove("ttyUSB0");
                                 m.AddUsbSerial("ttyUSB3", ADAPTER_B);
                               },
                               "ttyUSB3"},
                      MoveCase{"ClonesSwapped",
                               [](CSysfsFixture& m) {
                                 m.AddUsbSerial("ttyUSB0", CLONE_1);
                                 m.AddUsbSerial("ttyUSB1", CLONE_2);
                               },
                               [](CSysfsFixture& m) {
                                 m.Remove("ttyUSB0");
                                 m.Remove("ttyUSB1");
                                 m.AddUsbSerial("ttyUSB1", CLONE_1);
                                 m.AddUsbSerial("ttyUSB0", CLONE_2);
                               },
                               "refused"},
                      // One clone at discovery, known by its serial number alone; its twin
                      // arrives: the port cannot be told apart any more and is refused.
                      MoveCase{"CloneJoinsTheChosenOne", [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB0", CLONE_1); },
                               [](CSysfsFixture& m) { m.AddUsbSerial("ttyUSB1", CLONE_2); }, "refused"}));

TEST(PortRows, DiscoveryGivesEachRowItsDeviceAndIdentity) {
  CSysfsFixture machine;
  machine.AddOnBoard("ttyS0", "4");
  machine.AddUsbSerial("ttyUSB0", CLONE_1);
  machine.AddUsbSerial("ttyUSB1", CLONE_2);
  SerialPortSources sources;
  sources.sysfsRoot = machine.Root();
  sources.devDir = machine.Dev();
  CLinuxRegistry registry(sources);
  PortTable table;
  ASSERT_TRUE(DiscoverPorts(table, registry));
  std::vector<std::string> rows;
  for (int i = 0; i < PortRowsInUse(table); ++i) {
    const PortEntry& row = table[static_cast<std::size_t>(i)];
    rows.push_back("COM" + std::to_string(row.nPort) + " " + row.path.substr(machine.Dev().size() + 1) + " " +
                   row.identity);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "COM1 ttyS0 board:" + machine.Dev() + "/ttyS0",
                      "COM2 ttyUSB0 usb:0403:6001:sn=A50285BI:if=00:at=1-5",
                      "COM3 ttyUSB1 usb:0403:6001:sn=A50285BI:if=00:at=1-6",
                  }));
  // Rows that name no device (a table from the command line) are never refused.
  EXPECT_TRUE(PortRowStillValid(PortEntry{3, "COM3", "", ""}));
}

}  // namespace
