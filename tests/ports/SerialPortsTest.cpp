// The machine's serial devices from a sysfs fixture and a ports directory,
// through the registry view into the port table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SysfsFixture.h"
#include "ports/PortTable.h"
#include "ports/machine/LinuxRegistry.h"
#include "ports/machine/SerialPorts.h"

namespace {

namespace fs = std::filesystem;
using Usb = CSysfsFixture::Usb;

class SerialPortsTest : public ::testing::Test {
 protected:
  SerialPortSources Sources() const {
    SerialPortSources sources;
    sources.sysfsRoot = sysfs.Root();
    sources.devDir = sysfs.Dev();
    sources.comDir = comDir;
    return sources;
  }
  std::vector<std::string> Listed(const SerialPortSources& sources) const {
    std::vector<std::string> lines;
    for (const SerialPortInfo& p : EnumerateSerialPorts(sources)) {
      lines.push_back("COM" + std::to_string(p.nPort) + " " + p.path + " | " + p.friendlyName);
    }
    return lines;
  }
  std::string Dev(const std::string& name) const { return sysfs.Dev() + "/" + name; }

  CSysfsFixture sysfs;
  std::string comDir;
};

TEST_F(SerialPortsTest, ListsDevicesWithHardwareBehindThemAndNumbersThem) {
  sysfs.AddOnBoard("ttyS0", "4");  // a 16550A
  sysfs.AddOnBoard("ttyS1", "0");  // a slot without a UART
  sysfs.AddOnBoard("ttyS2", "");   // cannot be asked
  sysfs.AddUsbSerial("ttyUSB0", {"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"});
  sysfs.AddAcm("ttyACM0", {"1-3", "2341", "0043", "", "", ""});
  sysfs.AddWithoutDevice("rfcomm0");
  sysfs.AddWithoutDevice("tty1");
  sysfs.AddWithoutDevice("ptmx");

  const SerialPortSources sources = Sources();
  EXPECT_EQ(Listed(sources), (std::vector<std::string>{
                                 "COM1 " + Dev("ttyS0") + " | Serial port (" + Dev("ttyS0") + ")",
                                 "COM2 " + Dev("ttyUSB0") + " | FTDI FT232R USB UART (" + Dev("ttyUSB0") + ")",
                                 "COM3 " + Dev("ttyACM0") + " | USB serial port (" + Dev("ttyACM0") + ")",
                                 "COM4 " + Dev("rfcomm0") + " | Bluetooth serial port (" + Dev("rfcomm0") + ")",
                             }));

  // Discovery over the view gives the same ports, each with its readable name.
  CLinuxRegistry registry(sources);
  PortTable table;
  EXPECT_TRUE(DiscoverPorts(table, registry));
  ASSERT_EQ(PortRowsInUse(table), 4);
  EXPECT_EQ(table[1].nPort, 2);
  EXPECT_EQ(std::string(table[1].szName), "FTDI FT232R USB UART (" + Dev("ttyUSB0") + ")");
}

TEST_F(SerialPortsTest, NumbersStayWhateverOrderTheAdaptersWerePluggedIn) {
  // The same adapters twice: the kernel named them in another order, and one
  // without a serial number sits in the same socket.
  const Usb a{"1-1", "0403", "6001", "FTDI", "Adapter A", "AAAA"};
  const Usb b{"1-2", "0403", "6001", "FTDI", "Adapter B", "BBBB"};
  const Usb c{"1-3", "067b", "2303", "Prolific", "Adapter C", ""};
  auto numbers = [&](bool bSwapped) {
    CSysfsFixture tree;
    tree.AddUsbSerial(bSwapped ? "ttyUSB2" : "ttyUSB0", a);
    tree.AddUsbSerial(bSwapped ? "ttyUSB0" : "ttyUSB1",
                      Usb{bSwapped ? "1-4" : "1-2", b.vendor, b.product, b.manufacturerText, b.productText, b.serial});
    tree.AddUsbSerial(bSwapped ? "ttyUSB1" : "ttyUSB2", c);
    tree.AddOnBoard("ttyS0", "4");
    SerialPortSources sources;
    sources.sysfsRoot = tree.Root();
    sources.devDir = tree.Dev();
    std::map<std::string, int> byProduct;
    for (const SerialPortInfo& p : EnumerateSerialPorts(sources)) {
      byProduct[p.friendlyName.substr(0, p.friendlyName.find(" ("))] = p.nPort;
    }
    return byProduct;
  };
  const std::map<std::string, int> first = numbers(false);
  EXPECT_EQ(first, numbers(true));
  EXPECT_EQ(first.at("Serial port"), 1);  // ttyS0 keeps COM1
  EXPECT_EQ(first.size(), 4u);
}

// Opening a UART moves its modem lines: a port is asked only where sysfs
// cannot tell, and never when the ports are looked up for opening.
TEST_F(SerialPortsTest, SysfsJudgesOnBoardSlotsAndOnlyTheRestAreAsked) {
  sysfs.AddOnBoard("ttyS0", "4");
  sysfs.AddOnBoard("ttyS1", "0");
  sysfs.AddOnBoard("ttyS2", "");
  sysfs.AddOnBoard("ttyS3", "0");
  sysfs.AddOnBoard("ttyS4", "");
  std::vector<std::string> asked;
  SerialPortSources sources = Sources();
  sources.uartType = [&](const std::string& path) -> std::optional<int> {
    asked.push_back(path);
    if (path == Dev("ttyS2")) return 4;
    return std::nullopt;  // could not ask: no port
  };
  EXPECT_EQ(Listed(sources), (std::vector<std::string>{
                                 "COM1 " + Dev("ttyS0") + " | Serial port (" + Dev("ttyS0") + ")",
                                 "COM3 " + Dev("ttyS2") + " | Serial port (" + Dev("ttyS2") + ")",
                             }));
  EXPECT_EQ(asked, (std::vector<std::string>{Dev("ttyS2"), Dev("ttyS4")}));

  // Placeholder slots that sysfs judges: discovery asks none.
  asked.clear();
  sysfs.Remove("ttyS2");
  sysfs.Remove("ttyS4");
  EXPECT_EQ(Listed(sources).size(), 1u);
  EXPECT_TRUE(asked.empty());
}

TEST_F(SerialPortsTest, ComDirEntriesTakeTheirNumbersFirst) {
  const fs::path dir = sysfs.Base() / "com";
  fs::create_directories(dir);
  comDir = dir.string();
  fs::create_symlink("/dev/null", dir / "com1");            // takes COM1 from ttyS0
  fs::create_symlink(Dev("ttyUSB0"), dir / "com9");         // a device sysfs lists too
  fs::create_symlink(sysfs.Base() / "gone", dir / "com5");  // points nowhere
  CSysfsFixture::Write(dir / "com6", "a regular file");
  for (const char* name : {"com07", "comx", "com1000", "com0", "readme"}) fs::create_symlink("/dev/null", dir / name);
  fs::create_symlink("/dev/zero", Dev("ttyUSB0"));
  sysfs.AddOnBoard("ttyS0", "4");
  sysfs.AddUsbSerial("ttyUSB0", {"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "X"});

  EXPECT_EQ(Listed(Sources()), (std::vector<std::string>{
                                   "COM1 /dev/null | Serial device (/dev/null)",
                                   "COM2 " + Dev("ttyS0") + " | Serial port (" + Dev("ttyS0") + ")",
                                   "COM9 /dev/zero | FTDI FT232R USB UART (/dev/zero)",
                               }));
}

// A com1 link whose device was unplugged must not leave COM1 to the
// on-board UART ttyS0 (often the system console): opening COM1 opens the
// link, which says the device is absent.
TEST_F(SerialPortsTest, AComDirLinkThatLeadsNowhereKeepsItsNumberAsAnAbsentDevice) {
  const fs::path dir = sysfs.Base() / "com";
  fs::create_directories(dir);
  comDir = dir.string();
  fs::create_symlink(sysfs.Base() / "gone", dir / "com1");
  CSysfsFixture::Write(sysfs.Base() / "plain", "a file, no device");
  fs::create_symlink(sysfs.Base() / "plain", dir / "com3");
  sysfs.AddOnBoard("ttyS0", "4");
  EXPECT_EQ(PortPathOf(Sources(), 1), (dir / "com1").string());
  EXPECT_EQ(PortPathOf(Sources(), 3), (dir / "com3").string());
  EXPECT_EQ(Listed(Sources()), (std::vector<std::string>{
                                   "COM2 " + Dev("ttyS0") + " | Serial port (" + Dev("ttyS0") + ")",
                               }));
}

TEST_F(SerialPortsTest, NetworkAddressesAreRowsOfTheComDirAndOfThePortNumberFile) {
  const fs::path dir = sysfs.Base() / "com";
  fs::create_directories(dir);
  comDir = dir.string();
  CSysfsFixture::Write(dir / "com4", "rfc2217://10.1.2.3:4001\n");
  CSysfsFixture::Write(dir / "com5", "  TCP://[::1]:7000  ");  // no line end, blanks and letter case
  // Each of these is said once and passed over.
  CSysfsFixture::Write(dir / "com6", "not an address");
  CSysfsFixture::Write(dir / "com7", "rfc2217://bad host\x1b[2J\x9b:4001\n");  // its controls shown, not acted on
  CSysfsFixture::Write(dir / "com8", "tcp://10.0.0.1:1\ntcp://10.0.0.2:2\n");
  fs::create_symlink(dir / "com4", dir / "com9");  // a link to a file is no port: COM9 stays the entry's, unlisted
  const fs::path numbers = sysfs.Base() / "state" / "ports";
  fs::create_directories(numbers.parent_path());
  CSysfsFixture::Write(numbers,
                       "COM12 rfc2217://10.1.2.3:4002\n"
                       "COM4 tcp://10.9.9.9:23\n"  // the ports directory's COM4 wins
                       "COM13 rfc2217://10.1.2.3:99999\n"
                       "COM1 usb:0403:6001:sn=X:if=00\n");
  sysfs.AddUsbSerial("ttyUSB0", {"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "Y"});

  SerialPortSources sources = Sources();
  sources.numbersFile = numbers.string();
  std::vector<std::string> notices;
  sources.notice = [&](const std::string& line) { notices.push_back(line); };
  EXPECT_EQ(Listed(sources), (std::vector<std::string>{
                                 "COM2 " + Dev("ttyUSB0") + " | FTDI FT232R USB UART (" + Dev("ttyUSB0") + ")",
                                 "COM4 rfc2217://10.1.2.3:4001 | Network port (rfc2217://10.1.2.3:4001)",
                                 "COM5 tcp://[::1]:7000 | Network port (tcp://[::1]:7000)",
                                 "COM12 rfc2217://10.1.2.3:4002 | Network port (rfc2217://10.1.2.3:4002)",
                             }));
  const std::vector<std::string> said = {"com6:", "com7: \"rfc2217://bad host\\x1b[2J\\x9b:4001\"",
                                         "com8: holds more than one line", "line for COM13:"};
  for (const std::string& text : said) {
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const auto& n) { return n.find(text) != n.npos; }))
        << text;
  }
  // Opening COM12 opens its address; the file keeps the line as it was.
  EXPECT_EQ(PortPathOf(sources, 12), "rfc2217://10.1.2.3:4002");
  EXPECT_EQ(PortPathOf(sources, 4), "rfc2217://10.1.2.3:4001");
  std::ifstream file(numbers);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("COM12 rfc2217://10.1.2.3:4002\n"), std::string::npos) << text;
  EXPECT_NE(text.find("COM13 rfc2217://10.1.2.3:99999\n"), std::string::npos) << text;

  // Discovery over the view: the rows with their names, addresses and identities.
  CLinuxRegistry registry(sources);
  PortTable table;
  EXPECT_TRUE(DiscoverPorts(table, registry));
  ASSERT_EQ(PortRowsInUse(table), 4);
  EXPECT_EQ(std::string(table[3].szName), "Network port (rfc2217://10.1.2.3:4002)");
  EXPECT_EQ(table[3].path, "rfc2217://10.1.2.3:4002");
  EXPECT_EQ(table[3].identity, "net:rfc2217://10.1.2.3:4002");
  EXPECT_EQ(table[1].identity, "comdir:" + (dir / "com4").string());
}

TEST_F(SerialPortsTest, MissingSourcesGiveNoPorts) {
  comDir = (sysfs.Base() / "no-such-dir").string();
  SerialPortSources sources = Sources();
  sources.sysfsRoot = (sysfs.Base() / "no-sysfs").string();
  EXPECT_TRUE(EnumerateSerialPorts(sources).empty());
  CLinuxRegistry registry(sources);
  PortTable table;
  EXPECT_FALSE(DiscoverPorts(table, registry));
  EXPECT_EQ(PortRowsInUse(table), PORT_TABLE_ROWS);  // the default COM1 to COM128
}

TEST_F(SerialPortsTest, DeviceTextIsMadeHarmlessAndFitsTheTable) {
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  sysfs.AddUsbSerial("ttyUSB0", {"1-1", "1a86", "7523", "",
                                 "Evil\x1b]0;owned\a\x1b[2J\xC2\x9B"
                                 "1m\xC2\xA0",
                                 ""});
  sysfs.AddUsbSerial("ttyUSB1", {"1-2", "1a86", "7523", "", accents, ""});
  const std::vector<SerialPortInfo> ports = EnumerateSerialPorts(Sources());
  ASSERT_EQ(ports.size(), 2u);
  // C1 controls in UTF-8 (here CSI) show as C0 ones do; other characters stay.
  EXPECT_EQ(ports[0].friendlyName, "Evil\\x1b]0;owned\\x07\\x1b[2J\\x9b1m\xC2\xA0 (" + Dev("ttyUSB0") + ")");
  const std::string& cut = ports[1].friendlyName;
  const std::string tail = " (" + Dev("ttyUSB1") + ")";
  EXPECT_LE(cut.size(), static_cast<std::size_t>(PORT_NAME_SIZE - 1));
  ASSERT_GT(cut.size(), tail.size());
  EXPECT_EQ(cut.substr(cut.size() - tail.size()), tail);
  EXPECT_EQ((cut.size() - tail.size()) % 2, 0u);  // whole characters only
}

}  // namespace

namespace {

// The kernel's console on ttyS0 (its "active" list) and on ttyS1 (only
// /proc/consoles knows it): both are listed as such, and the chooser's
// table marks them.
TEST_F(SerialPortsTest, TheSystemConsoleIsListedAsSuch) {
  sysfs.AddOnBoard("ttyS0", "4");
  sysfs.AddOnBoard("ttyS1", "4");
  sysfs.AddOnBoard("ttyS2", "4");
  sysfs.AddWithoutDevice("console");
  CSysfsFixture::Write(fs::path(sysfs.Root()) / "class/tty/console/active", "tty0 ttyS0");
  const fs::path proc = sysfs.Base() / "proc";
  CSysfsFixture::Write(proc / "consoles",
                       "ttyS1                -W- (E p a)    4:65\ntty0                 -WU (E  p  )    4:7");
  SerialPortSources sources = Sources();
  sources.procDir = proc.string();
  EXPECT_EQ(Listed(sources), (std::vector<std::string>{
                                 "COM1 " + Dev("ttyS0") + " | Serial port, system console (" + Dev("ttyS0") + ")",
                                 "COM2 " + Dev("ttyS1") + " | Serial port, system console (" + Dev("ttyS1") + ")",
                                 "COM3 " + Dev("ttyS2") + " | Serial port (" + Dev("ttyS2") + ")",
                             }));
  CLinuxRegistry registry(sources);
  PortTable table;
  ASSERT_TRUE(DiscoverPorts(table, registry));
  EXPECT_TRUE(table[0].bConsole);
  EXPECT_TRUE(table[1].bConsole);
  EXPECT_FALSE(table[2].bConsole);
}

}  // namespace
