// COM numbers that stay: the port-number file across runs, its damaged and
// unwritable forms, and two programs numbering at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SysfsFixture.h"
#include "platform/PortNumberFile.h"
#include "platform/PortNumbering.h"
#include "platform/SerialPorts.h"

namespace {

namespace fs = std::filesystem;
using Usb = CSysfsFixture::Usb;

const Usb kA{"1-1", "0403", "6001", "FTDI", "Adapter A", "AAAA"};
const Usb kB{"1-2", "0403", "6001", "FTDI", "Adapter B", "BBBB"};
const Usb kC{"1-3", "1a86", "7523", "", "Adapter C", ""};  // no serial number: told by its socket
const Usb kD{"1-4", "0403", "6001", "FTDI", "Adapter D", "DDDD"};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PortNumbersTest : public ::testing::Test {
 protected:
  PortNumbersTest() {
    char templ[] = "/tmp/kelvora-state-XXXXXX";
    m_state = mkdtemp(templ);
    m_file = (m_state / "kelvora" / "ports").string();
  }
  ~PortNumbersTest() override { fs::remove_all(m_state); }

  // One run of the program on a machine with these adapters plugged in, in
  // this order (ttyUSB0, ttyUSB1, ...): product text -> number.
  std::map<std::string, int> Run(const std::vector<Usb>& adapters, const std::string& file) {
    CSysfsFixture machine;
    for (std::size_t i = 0; i < adapters.size(); ++i) machine.AddUsbSerial("ttyUSB" + std::to_string(i), adapters[i]);
    SerialPortSources sources;
    sources.sysfsRoot = machine.Root();
    sources.devDir = machine.Dev();
    sources.numbersFile = file;
    std::map<std::string, int> numbers;
    for (const SerialPortInfo& p : EnumerateSerialPorts(sources)) {
      numbers[p.friendlyName.substr(0, p.friendlyName.find(" ("))] = p.nPort;
    }
    return numbers;
  }
  std::map<std::string, int> Run(const std::vector<Usb>& adapters) { return Run(adapters, m_file); }

  fs::path m_state;
  std::string m_file;
};

TEST_F(PortNumbersTest, ANewAdapterTakesTheLowestFreeNumberAndKeepsIt) {
  using Numbers = std::map<std::string, int>;
  EXPECT_EQ(Run({kB}), (Numbers{{"FTDI Adapter B", 1}}));
  // Others plugged in first, and in another order: B keeps COM1.
  EXPECT_EQ(Run({kC, kA, kB}), (Numbers{{"FTDI Adapter A", 2}, {"FTDI Adapter B", 1}, {"Adapter C", 3}}));
  // Absent adapters keep their numbers reserved: D takes COM4, not COM1.
  EXPECT_EQ(Run({kD, kA}), (Numbers{{"FTDI Adapter A", 2}, {"FTDI Adapter D", 4}}));
  EXPECT_EQ(ReadText(m_file).substr(ReadText(m_file).find("COM1")),
            "COM1 usb:0403:6001:sn=BBBB:if=00\n"
            "COM2 usb:0403:6001:sn=AAAA:if=00\n"
            "COM3 usb:1a86:7523:at=1-3:if=00\n"
            "COM4 usb:0403:6001:sn=DDDD:if=00\n");
  // Forgetting a number is deleting its line.
  std::ofstream(m_file) << "COM2 usb:0403:6001:sn=AAAA:if=00\n";
  EXPECT_EQ(Run({kD}), (Numbers{{"FTDI Adapter D", 1}}));
}

TEST_F(PortNumbersTest, ADamagedFileCostsOnlyItsDamagedLines) {
  fs::create_directories(fs::path(m_file).parent_path());
  std::ofstream(m_file) << "garbage\n\x01\x02\xff\n"
                           "COM0 usb:zero\nCOM1000 usb:big\nCOM07 usb:leading-zero\nCOM5\nCOM 6 usb:blank\n"
                           "COM3 usb:0403:6001:sn=AAAA:if=00\n"
                           "COM3 usb:0403:6001:sn=BBBB:if=00\n"  // a number held twice: the first line wins
                           "com2 usb:0403:6001:sn=AAAA:if=00\n"  // an identity held twice: the same
                           "  COM9   usb:0403:6001:sn=DDDD:if=00  \r\n";
  EXPECT_EQ(Run({kA, kB, kD}),
            (std::map<std::string, int>{{"FTDI Adapter A", 3}, {"FTDI Adapter B", 1}, {"FTDI Adapter D", 9}}));
  const CPortNumbers kept = ParsePortNumbers(ReadText(m_file));
  EXPECT_EQ(kept.Records().size(), 3u);
  EXPECT_EQ(kept.NumberOf("usb:0403:6001:sn=BBBB:if=00"), 1);
}

TEST_F(PortNumbersTest, AFileThatCannotBeReadOrWrittenCostsTheKeepingNotTheRun) {
  // Root reads every file, so the unreadable file is a directory; the
  // unwritable place lies below a regular file.
  const fs::path blocker = m_state / "blocker";
  std::ofstream(blocker) << "not a directory\n";
  fs::create_directories(m_state / "unreadable" / "kelvora" / "ports");
  for (const fs::path& file : {blocker / "kelvora" / "ports", m_state / "unreadable" / "kelvora" / "ports"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Run({kA, kB}, file.string()), (std::map<std::string, int>{{"FTDI Adapter A", 1}, {"FTDI Adapter B", 2}}));
    EXPECT_FALSE(fs::is_regular_file(file));
  }
  EXPECT_EQ(ReadText(blocker), "not a directory\n");
  EXPECT_EQ(Run({kA}, ""), (std::map<std::string, int>{{"FTDI Adapter A", 1}}));  // no home: no file
}

// Each program sees the machine at a moment another adapter was added; all
// start at once. No number may be lost or given twice.
TEST_F(PortNumbersTest, ProgramsStartingAtOnceNeitherLoseNorDoubleANumber) {
  const std::vector<Usb> adapters = {kA, kB, kC, kD};
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c = 0;
      [[maybe_unused]] const ssize_t n = read(gate[0], &c, 1);  // returns when the parent closes the gate
      const std::map<std::string, int> numbers = Run({adapters[i]});
      _exit(numbers.size() == 1 ? numbers.begin()->second : 0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  std::map<int, std::size_t> given;  // number -> adapter
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    given[WEXITSTATUS(status)] = i;
  }
  EXPECT_EQ(given.size(), adapters.size());
  EXPECT_EQ(given.begin()->first, 1);
  EXPECT_EQ(given.rbegin()->first, static_cast<int>(adapters.size()));
  const CPortNumbers kept = ParsePortNumbers(ReadText(m_file));
  EXPECT_EQ(kept.Records().size(), adapters.size());
  for (const auto& [nPort, i] : given) {
    EXPECT_TRUE(kept.IsTaken(nPort));
    EXPECT_EQ(Run({adapters[i]}).begin()->second, nPort);  // and the next run agrees
  }
}

TEST_F(PortNumbersTest, ComDirEntriesKeepTheirNumbersAndAreNeverKept) {
  CSysfsFixture machine;
  machine.AddUsbSerial("ttyUSB0", kA);
  const fs::path dir = m_state / "com";
  fs::create_directories(dir);
  fs::create_symlink("/dev/null", dir / "com1");
  SerialPortSources sources;
  sources.sysfsRoot = machine.Root();
  sources.devDir = machine.Dev();
  sources.numbersFile = m_file;
  sources.comDir = dir.string();
  CPortNumbers run;
  sources.pRunNumbers = &run;
  auto listed = [&] {
    std::vector<std::string> lines;
    for (const SerialPortInfo& p : EnumerateSerialPorts(sources)) {
      lines.push_back("COM" + std::to_string(p.nPort) + " " + p.identity);
    }
    return lines;
  };
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"COM1 comdir:" + (dir / "com1").string(), "COM2 usb:0403:6001:sn=AAAA:if=00"}));
  // The entry takes A's kept number: A gets a free one for the time being,
  // the same for the rest of the run, and keeps COM2 in the file.
  fs::create_symlink("/dev/zero", dir / "com2");
  const std::vector<std::string> taken = listed();
  EXPECT_EQ(taken.back(), "COM3 usb:0403:6001:sn=AAAA:if=00");
  EXPECT_EQ(listed(), taken);
  EXPECT_EQ(EnumerateSerialPorts(sources).back().nKept, 2);
  EXPECT_EQ(ParsePortNumbers(ReadText(m_file)).NumberOf("usb:0403:6001:sn=AAAA:if=00"), 2);
  EXPECT_EQ(ReadText(m_file).find("comdir"), std::string::npos);
}

}  // namespace
