// The option -ports: parsing, the lines it prints and the program's run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "PseudoTerminal.h"
#include "app/CommandLine.h"
#include "app/PortListing.h"

namespace {

// Runs command through the shell and gives its exit status (-1 when it
// could not be started), with what it printed in out.
int RunCapturing(const std::string& command, std::string& out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  return pclose(pipe);
}

struct Row {
  int nPort;
  const char* path;
  const char* identity;
  const char* name;
};
// A port table of these rows, in their order.
PortTable TableOf(std::initializer_list<Row> rows) {
  PortTable table{};
  std::size_t i = 0;
  for (const Row& row : rows) {
    table[i] = {row.nPort, {}, row.path, row.identity};
    SetPortName(table[i++], row.name);
  }
  return table;
}

TEST(PortsOption, MatchesOnlyAsAWholeNameAndChangesNothingElse) {
  const struct {
    const char* line;
    BOOL bList;
  } cases[] = {{"-ports", TRUE}, {"/PORTS", TRUE},   {"-Ports -even", TRUE},
               {"-port", FALSE}, {"-portsx", FALSE}, {"ports", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.line).bListPorts, c.bList) << c.line;

  UpdateSettings listed = ParseCommandLine("-ports");
  listed.bListPorts = FALSE;
  const UpdateSettings plain = ParseCommandLine("");
  EXPECT_EQ(listed.bSkipDiscovery, plain.bSkipDiscovery);
  EXPECT_EQ(listed.nPortRow, plain.nPortRow);
  EXPECT_EQ(listed.bConsole, plain.bConsole);
  EXPECT_EQ(listed.bBaudSwitch, plain.bBaudSwitch);
}

TEST(PortsOption, EachLineIsTheChoosersEntryWithItsDevicePathAndIdentity) {
  const PortTable table = TableOf({
      {1, "/dev/ttyS0", "board:/dev/ttyS0", "Serial port (/dev/ttyS0)"},
      {2, "", "", "COM2"},
      {7, "", "", "Communication Port (COM7)"},
      {8, "/dev/ttyUSB0", "usb:0403:6001:sn=A50285BI:if=00", "FT232R USB UART"},
      {9, "/dev/ttyUSB1", "usb:0403:6001:sn=B:if=00", "FT232R USB UART (/dev/ttyUSB1)"},
      {12, "rfc2217://10.1.2.3:4001", "net:rfc2217://10.1.2.3:4001", "Network port (rfc2217://10.1.2.3:4001)"},
  });
  // Rows without a device of their own (a table from the command line) are looked up.
  auto deviceOf = [](int n) {
    if (n == 1) return ListedDevice{"/dev/ttyS0", "board:/dev/ttyS0", 0};
    if (n == 2) return ListedDevice{"/tmp/ports/com2", "comdir:/tmp/ports/com2", 0};
    if (n == 8) return ListedDevice{"/dev/ttyUSB0", "usb:0403:6001:sn=A50285BI:if=00", 3};
    if (n == 9) return ListedDevice{"/dev/ttyUSB1", "usb:0403:6001:sn=B:if=00", 0, true};  // the file was not usable
    return ListedDevice{};
  };
  EXPECT_EQ(PortListingLines(table, deviceOf),
            (std::vector<std::string>{
                "COM1 Serial port (/dev/ttyS0) - kept as board:/dev/ttyS0",
                "COM2 COM2 - /tmp/ports/com2 - set by /tmp/ports/com2",
                "COM7 Communication Port (COM7) - no device",
                "COM8 FT232R USB UART - /dev/ttyUSB0 - kept as usb:0403:6001:sn=A50285BI:if=00 (its COM3 is taken "
                "by KELVORA_COM_DIR)",
                "COM9 FT232R USB UART (/dev/ttyUSB1) - numbered as usb:0403:6001:sn=B:if=00 for this run only",
                "COM12 Network port (rfc2217://10.1.2.3:4001) - kept by the port-number file",
            }));
}

// A ports directory entry whose device is gone is not offered, but -ports
// says where its number went: on its row, or on a line of its own in the
// order of the numbers.
TEST(PortsOption, AnEntryWhoseDeviceIsGoneIsSaidWhereItsNumberStands) {
  const PortTable table = TableOf({
      {1, "/dev/ttyS0", "board:/dev/ttyS0", "Serial port (/dev/ttyS0)"},
      {2, "", "", "COM2"},
      {7, "", "", "COM7"},
  });
  const std::vector<AbsentPort> absent = {
      {2, "/tmp/ports/com2", "/dev/ttyUSB3"},
      {4, "/tmp/ports/com4", "/dev/serial/by-id/usb-FTDI"},
      {12, "/tmp/ports/com12", ""},
  };
  EXPECT_EQ(PortListingLines(
                table, [](int) { return ListedDevice{}; }, absent),
            (std::vector<std::string>{
                "COM1 Serial port (/dev/ttyS0) - kept as board:/dev/ttyS0",
                "COM2 COM2 - no device: /tmp/ports/com2 leads to /dev/ttyUSB3, which does not exist",
                "COM4 - no device: /tmp/ports/com4 leads to /dev/serial/by-id/usb-FTDI, which does not exist",
                "COM7 COM7 - no device",
                "COM12 - no device: /tmp/ports/com12 leads to nothing",
            }));
}

// Runs the program with a ports directory whose com4 names a network
// address, and a port-number file that keeps COM12 for another.
TEST(PortsOption, ListsNetworkAddressesOfTheComDirAndOfThePortNumberFile) {
  char templ[] = "/tmp/kelvora-net-XXXXXX";
  const std::filesystem::path dir = mkdtemp(templ);
  std::filesystem::create_directories(dir / "com");
  std::filesystem::create_directories(dir / "state" / "kelvora");
  std::ofstream(dir / "com" / "com4") << "rfc2217://10.1.2.3:4001\n";
  std::ofstream(dir / "com" / "com5") << "rfc2217://10.1.2.3:99999\n";  // said, and passed over
  std::ofstream(dir / "state" / "kelvora" / "ports") << "COM12 tcp://[::1]:7000\n";
  const std::string command = "KELVORA_COM_DIR='" + (dir / "com").string() + "' XDG_STATE_HOME='" +
                              (dir / "state").string() +
                              "' DISPLAY=:99 '" KELVORA_UPDATE_PATH "' -ports </dev/null 2>&1";
  std::string out;
  const int status = RunCapturing(command, out);
  std::filesystem::remove_all(dir);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(out.find("COM4 Network port (rfc2217://10.1.2.3:4001) - set by " + (dir / "com" / "com4").string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("COM12 Network port (tcp://[::1]:7000) - kept by the port-number file\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("com5: \"rfc2217://10.1.2.3:99999\" does not end in a TCP port from 1 to 65535"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("COM5 "), std::string::npos) << out;
}

// Runs the program with a ports directory whose com3 is a pseudo-terminal
// and whose com5 leads to a device that is gone.
TEST(PortsOption, ListsAPseudoTerminalOfTheComDirAndEndsWithoutAWindow) {
  const CPseudoTerminal port;
  const std::string& pts = port.Path();
  ASSERT_FALSE(pts.empty());
  char templ[] = "/tmp/kelvora-com-XXXXXX";
  const std::filesystem::path dir = mkdtemp(templ);
  std::filesystem::create_symlink(pts, dir / "com3");
  std::filesystem::create_symlink(dir / "unplugged", dir / "com5");

  // A display that does not exist: a window would fail the run.
  const std::string command =
      "KELVORA_COM_DIR='" + dir.string() + "' DISPLAY=:99 '" KELVORA_UPDATE_PATH "' -ports </dev/null";
  std::string out;
  const int status = RunCapturing(command, out);
  std::filesystem::remove_all(dir);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(out.find("COM3 Serial device (" + pts + ") - set by " + (dir / "com3").string() + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("COM5 - no device: " + (dir / "com5").string() + " leads to " + (dir / "unplugged").string() +
                     ", which does not exist\n"),
            std::string::npos)
      << out;
  for (std::size_t line = 0; line < out.size(); line = out.find('\n', line) + 1) {
    EXPECT_EQ(out.compare(line, 3, "COM"), 0) << out;
  }
}

}  // namespace
