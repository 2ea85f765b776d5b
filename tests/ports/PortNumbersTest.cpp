// COM numbers that stay: the port-number file across runs, its damaged and
// unwritable forms, and two programs numbering at once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SysfsFixture.h"
#include "platform/system/ExitSignals.h"
#include "ports/machine/PortNumberFile.h"
#include "ports/machine/PortNumbering.h"
#include "ports/machine/SerialPorts.h"

namespace {

namespace fs = std::filesystem;
using Usb = CSysfsFixture::Usb;

const Usb ADAPTER_C{"1-3", "1a86", "7523", "", "Adapter C", ""};  // no serial number: told by its socket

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
    sources.seen = seen;
    sources.notice = [this](const std::string& line) { notices.push_back(line); };
    std::map<std::string, int> numbers;
    for (const SerialPortInfo& p : EnumerateSerialPorts(sources)) {
      numbers[p.friendlyName.substr(0, p.friendlyName.find(" ("))] = p.nPort;
    }
    return numbers;
  }
  std::map<std::string, int> Run(const std::vector<Usb>& adapters) { return Run(adapters, m_file); }

  // Whether one notice holds text.
  bool Told(const std::string& text) const {
    return std::any_of(notices.begin(), notices.end(), [&](const auto& n) { return n.find(text) != n.npos; });
  }

  fs::path m_state;
  std::string m_file;
  std::string seen;  // when the devices are seen; empty: now
  std::vector<std::string> notices;
};

TEST_F(PortNumbersTest, ANewAdapterTakesTheLowestFreeNumberAndKeepsIt) {
  using Numbers = std::map<std::string, int>;
  EXPECT_EQ(Run({ADAPTER_B}), (Numbers{{"FTDI Adapter B", 1}}));
  // Others plugged in first, and in another order: B keeps COM1.
  EXPECT_EQ(Run({ADAPTER_C, ADAPTER_A, ADAPTER_B}),
            (Numbers{{"FTDI Adapter A", 2}, {"FTDI Adapter B", 1}, {"Adapter C", 3}}));
  // Absent adapters keep their numbers reserved: D takes COM4, not COM1.
  EXPECT_EQ(Run({ADAPTER_D, ADAPTER_A}), (Numbers{{"FTDI Adapter A", 2}, {"FTDI Adapter D", 4}}));
  const std::string text = ReadText(m_file);
  EXPECT_EQ(text.substr(text.find("COM1"), text.find("seen COM1") - text.find("COM1")),
            "COM1 usb:0403:6001:sn=BBBB:if=00\n"
            "COM2 usb:0403:6001:sn=AAAA:if=00\n"
            "COM3 usb:1a86:7523:at=1-3:if=00\n"
            "COM4 usb:0403:6001:sn=DDDD:if=00\n");
  // Forgetting a number is deleting its line.
  std::ofstream(m_file) << "COM2 usb:0403:6001:sn=AAAA:if=00\n";
  EXPECT_EQ(Run({ADAPTER_D}), (Numbers{{"FTDI Adapter D", 1}}));
}

TEST_F(PortNumbersTest, ADamagedFileCostsOnlyItsDamagedLines) {
  fs::create_directories(fs::path(m_file).parent_path());
  std::ofstream(m_file) << "garbage\n\x01\x02\xff\n"
                           "COM0 usb:zero\nCOM1000 usb:big\nCOM07 usb:leading-zero\nCOM5\nCOM 6 usb:blank\n"
                           "COM3 usb:0403:6001:sn=AAAA:if=00\n"
                           "COM3 usb:0403:6001:sn=BBBB:if=00\n"  // a number held twice: the first line wins
                           "com2 usb:0403:6001:sn=AAAA:if=00\n"  // an identity held twice: the same
                           "COM4 usb:0403:6001:sn=\x9b"
                           "2J:if=00\n"  // a C1 control, as a single byte
                           "COM5 usb:0403:6001:sn=\xC2\x9b"
                           "2J:if=00\n"  // and as a UTF-8 pair
                           "  COM9   usb:0403:6001:sn=DDDD:if=00  \r\n";
  EXPECT_EQ(Run({ADAPTER_A, ADAPTER_B, ADAPTER_D}),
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
    EXPECT_EQ(Run({ADAPTER_A, ADAPTER_B}, file.string()),
              (std::map<std::string, int>{{"FTDI Adapter A", 1}, {"FTDI Adapter B", 2}}));
    EXPECT_FALSE(fs::is_regular_file(file));
  }
  EXPECT_EQ(ReadText(blocker), "not a directory\n");
  EXPECT_EQ(Run({ADAPTER_A}, ""), (std::map<std::string, int>{{"FTDI Adapter A", 1}}));  // no home: no file
}

// Each program sees the machine at a moment another adapter was added; all
// start at once. No number may be lost or given twice.
TEST_F(PortNumbersTest, ProgramsStartingAtOnceNeitherLoseNorDoubleANumber) {
  const std::vector<Usb> adapters = {ADAPTER_A, ADAPTER_B, ADAPTER_C, ADAPTER_D};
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
  machine.AddUsbSerial("ttyUSB0", ADAPTER_A);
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

// Files the program must not use, each said in one line; the run goes on
// with numbers that hold for it alone, and nothing outside the folder is
// touched.
TEST_F(PortNumbersTest, AFileThatCannotBeUsedIsSaidAndLeftAlone) {
  const fs::path dir = fs::path(m_file).parent_path();
  const fs::path outside = m_state / "outside";
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* told;
  } cases[] = {
      {"a file over 1 MiB",
       [&] { std::ofstream(m_file) << "COM1 usb:0403:6001:sn=AAAA:if=00\n"
                                   << std::string(1 << 20, '#') << "\n"; },
       "larger than 1 MiB"},
      {"a file that is a symbolic link", [&] { fs::create_symlink(outside, m_file); }, "is a symbolic link, refused"},
      {"a lock that is a symbolic link", [&] { fs::create_symlink(outside, m_file + ".lock"); },
       "is a symbolic link, refused"},
      {"a folder of another user", [&] { ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0); }, "belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() != 0 && std::string(c.what) == "a folder of another user") continue;  // only root can give it away
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.plant();
    const std::string before = ReadText(m_file);
    notices.clear();
    EXPECT_EQ(Run({ADAPTER_A, ADAPTER_B}), (std::map<std::string, int>{{"FTDI Adapter A", 1}, {"FTDI Adapter B", 2}}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(Told(c.told)) << notices[0];
    EXPECT_TRUE(Told("port numbers hold for this run only")) << notices[0];
    EXPECT_EQ(ReadText(m_file), before);
    EXPECT_FALSE(fs::exists(outside));
  }
}

// Another program holds the lock (or hangs with it): the program waits a
// moment, then goes on without keeping numbers, and says so. The wait is
// told by its pauses between tries of the lock.
TEST_F(PortNumbersTest, AHeldLockCostsTheKeepingAfterAShortWait) {
  Run({ADAPTER_A});
  const std::string before = ReadText(m_file);
  const int lock = open((m_file + ".lock").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int nPauses = PortFileLockPauses();
  EXPECT_EQ(Run({ADAPTER_A, ADAPTER_B}), (std::map<std::string, int>{{"FTDI Adapter A", 1}, {"FTDI Adapter B", 2}}));
  EXPECT_EQ(PortFileLockPauses() - nPauses, PORT_FILE_LOCK_WAIT_MS / PORT_FILE_LOCK_RETRY_MS);
  EXPECT_TRUE(Told("is locked by another program")) << ::testing::PrintToString(notices);
  EXPECT_EQ(ReadText(m_file), before);
  // The rest of the run (each port opening looks at the file) waits no more.
  nPauses = PortFileLockPauses();
  Run({ADAPTER_A});
  EXPECT_EQ(PortFileLockPauses(), nPauses);

  // Ctrl-C while waiting: the wait ends at once, and the program ends.
  CExitSignals signals;
  ASSERT_TRUE(signals.Install());
  std::raise(SIGINT);
  notices.clear();
  Run({ADAPTER_B});
  EXPECT_EQ(PortFileLockPauses(), nPauses);
  EXPECT_TRUE(Told("was given up")) << ::testing::PrintToString(notices);
  signals.Remove();
  close(lock);
}

// All 999 numbers are held: a new device takes the number of the device
// absent longest, and the program says whose it was.
TEST_F(PortNumbersTest, WhenNoNumberIsFreeTheDeviceAbsentLongestGivesItsNumberUp) {
  fs::create_directories(fs::path(m_file).parent_path());
  std::string text;
  for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
    text +=
        "COM" + std::to_string(n) + (n == 2 ? " usb:0403:6001:sn=AAAA:if=00" : " usb:old:" + std::to_string(n)) + "\n";
  }
  for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
    // COM2 is oldest but its adapter is plugged in; COM700, then COM500 come next.
    const char* stamp = n == 2     ? "2019-01-01T00:00:00Z"
                        : n == 700 ? "2020-01-01T00:00:00Z"
                        : n == 500 ? "2020-06-01T00:00:00Z"
                                   : "2024-01-01T00:00:00Z";
    text += "seen COM" + std::to_string(n) + " " + stamp + "\n";
  }
  std::ofstream(m_file) << text;

  seen = "2026-12-16T10:00:00Z";
  EXPECT_EQ(Run({ADAPTER_A, ADAPTER_B, ADAPTER_D}),
            (std::map<std::string, int>{{"FTDI Adapter A", 2}, {"FTDI Adapter B", 700}, {"FTDI Adapter D", 500}}));
  EXPECT_TRUE(
      Told("COM700 is given to usb:0403:6001:sn=BBBB:if=00: no number was free, and it was kept for "
           "usb:old:700, last seen 2020-01-01T00:00:00Z."))
      << ::testing::PrintToString(notices);
  EXPECT_TRUE(Told("COM500 is given to usb:0403:6001:sn=DDDD:if=00")) << ::testing::PrintToString(notices);
  const CPortNumbers kept = ParsePortNumbers(ReadText(m_file));
  EXPECT_EQ(kept.NumberOf("usb:old:700"), 0);
  EXPECT_EQ(kept.Records().size(), static_cast<std::size_t>(MAX_SERIAL_PORT_NUMBER));
  const auto b =
      std::find_if(kept.Records().begin(), kept.Records().end(), [](const PortRecord& r) { return r.nPort == 700; });
  ASSERT_NE(b, kept.Records().end());
  EXPECT_EQ(b->seen, seen);
  // The numbers stay with their new devices, without another word.
  notices.clear();
  EXPECT_EQ(Run({ADAPTER_B, ADAPTER_D}),
            (std::map<std::string, int>{{"FTDI Adapter B", 700}, {"FTDI Adapter D", 500}}));
  EXPECT_TRUE(notices.empty());
}

// Clones with one serial number: once seen together, each is known by its
// socket, and keeps its number whether or not its twin is plugged in.
TEST_F(PortNumbersTest, ACloneKeepsItsNumberWithOrWithoutItsTwin) {
  const Usb twin1{"1-5", "0403", "6001", "FTDI", "Clone 1", "SAME"};
  const Usb twin2{"1-6", "0403", "6001", "FTDI", "Clone 2", "SAME"};
  EXPECT_EQ(Run({ADAPTER_A, twin1}), (std::map<std::string, int>{{"FTDI Adapter A", 1}, {"FTDI Clone 1", 2}}));
  const std::map<std::string, int> together = Run({twin2, twin1, ADAPTER_A});
  EXPECT_EQ(Run({twin1}).at("FTDI Clone 1"), together.at("FTDI Clone 1"));
  EXPECT_EQ(Run({twin2}).at("FTDI Clone 2"), together.at("FTDI Clone 2"));
  EXPECT_NE(together.at("FTDI Clone 1"), together.at("FTDI Clone 2"));
  const std::string text = ReadText(m_file);
  EXPECT_NE(text.find("\nshared usb:0403:6001:sn=SAME:if=00\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" usb:0403:6001:sn=SAME:if=00:at=1-5\n"), std::string::npos) << text;
}

TEST(PortNumberText, SeenAndSharedLinesSurviveARoundTrip) {
  const std::string text =
      "COM3 usb:0403:6001:sn=AAAA:if=00\n"
      "COM12 board:/dev/ttyS11\n"
      "seen COM3 2026-12-16T21:10:58Z\n"
      "seen COM12 2026-13-16 21:10:58\n"  // not a stamp: passed over
      "seen COM4 2026-12-16T21:10:58Z\n"  // no such number: passed over
      "shared usb:0403:6001:sn=SAME:if=00\n";
  const CPortNumbers numbers = ParsePortNumbers(text);
  ASSERT_EQ(numbers.Records().size(), 2u);
  EXPECT_EQ(numbers.Records()[0].seen, "2026-12-16T21:10:58Z");
  EXPECT_EQ(numbers.Records()[1].seen, "");
  EXPECT_TRUE(numbers.IsShared("usb:0403:6001:sn=SAME:if=00"));
  const CPortNumbers again = ParsePortNumbers(FormatPortNumbers(numbers));
  EXPECT_EQ(FormatPortNumbers(again), FormatPortNumbers(numbers));
  EXPECT_EQ(SeenStamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(SeenStamp(1765919458), "2025-12-16T21:10:58Z");
}

// A file of 70 000 shared serial numbers (as a station that tried every
// clone of a batch might gather) is read whole; the program's own rewrite
// stays within what it reads, so the file is not refused from then on.
// bench_port_numbers measures the reading.
TEST_F(PortNumbersTest, AFileOfManySharedLinesIsReadAndItsRewriteReadsBack) {
  fs::create_directories(fs::path(m_file).parent_path());
  std::string text = "COM3 usb:0403:6001:sn=AAAA:if=00\nseen COM3 2026-12-16T21:10:58Z\n";
  for (int i = 0; i < 70000; ++i) text += "shared sn" + std::to_string(i) + "\n";
  ASSERT_LT(text.size(), PORT_FILE_MAX_BYTES);
  std::ofstream(m_file) << text;
  const CPortNumbers read = ParsePortNumbers(text);
  EXPECT_EQ(read.Shared().size(), 70000u);
  EXPECT_EQ(read.NumberOf("usb:0403:6001:sn=AAAA:if=00"), 3);

  // A rewrite that adds more than the file can hold drops the oldest shared lines.
  auto addMany = [](CPortNumbers& records) {
    for (int i = 0; i < 20000; ++i) records.MarkShared("usb:1a86:7523:sn=NEW" + std::to_string(i));
    return true;
  };
  EXPECT_EQ(UpdatePortNumberFile(m_file, addMany, [this](const std::string& l) { notices.push_back(l); }),
            PortFileResult::Written);
  EXPECT_TRUE(Told("oldest lines (shared serial numbers first, then devices absent longest) are dropped"));
  const std::string written = ReadText(m_file);
  EXPECT_LE(written.size(), PORT_FILE_MAX_BYTES);
  const CPortNumbers back = ParsePortNumbers(written);
  EXPECT_EQ(back.NumberOf("usb:0403:6001:sn=AAAA:if=00"), 3);
  EXPECT_TRUE(back.IsShared("usb:1a86:7523:sn=NEW19999"));
  EXPECT_FALSE(back.IsShared("sn0"));
  EXPECT_EQ(UpdatePortNumberFile(m_file, [](CPortNumbers&) { return false; }), PortFileResult::Unchanged);
}

TEST(PortNumberFit, TheDevicesAbsentLongestGoWhenSharedLinesAreNotEnough) {
  CPortNumbers numbers;
  numbers.Add(1, "usb:a", "2026-12-01T00:00:00Z");
  numbers.Add(2, "usb:b", "2025-01-01T00:00:00Z");
  numbers.Add(3, "tcp://127.0.0.1:4001");
  numbers.Add(4, "usb:c");
  numbers.MarkShared("usb:s");
  const std::size_t nWhole = FormatPortNumbers(numbers).size();
  EXPECT_EQ(FitPortNumbers(numbers, nWhole), 0u);
  EXPECT_EQ(FitPortNumbers(numbers, nWhole - 1), 1u);  // the shared line
  EXPECT_TRUE(numbers.Shared().empty());
  EXPECT_EQ(FitPortNumbers(numbers, FormatPortNumbers(numbers).size() - 1), 1u);
  EXPECT_EQ(numbers.NumberOf("usb:c"), 0);  // never seen: absent longest
  EXPECT_EQ(FitPortNumbers(numbers, FormatPortNumbers(numbers).size() - 1), 1u);
  EXPECT_EQ(numbers.NumberOf("usb:b"), 0);
  EXPECT_EQ(numbers.NumberOf("usb:a"), 1);
  EXPECT_EQ(numbers.NumberOf("tcp://127.0.0.1:4001"), 3);
}

// The machine's shared folder, as the package makes it (root's, of a group,
// setgid, 2775): a user of that group and root see one number per device,
// whoever numbered it first. Each run is a process of its own user.
TEST_F(PortNumbersTest, TwoUsersSeeOneComNumberThroughTheSharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "two users need root to be made";
  constexpr gid_t GROUP = 65534;
  const fs::path shared = m_state / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(m_state.c_str(), 0755), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, GROUP), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  const std::string saved = std::getenv("XDG_STATE_HOME") != nullptr ? std::getenv("XDG_STATE_HOME") : "";
  ASSERT_EQ(setenv("KELVORA_SHARED_STATE_DIR", shared.c_str(), 1), 0);
  const std::string file = PortNumberFilePath();
  EXPECT_EQ(file, (shared / "ports").string());
  // Each adapter's number as one user's program gives it, in a child.
  auto runAs = [&](uid_t uid, const std::vector<Usb>& adapters, const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
      if (uid != 0 &&
          (setgroups(0, nullptr) != 0 || setresgid(GROUP, GROUP, GROUP) != 0 || setresuid(uid, uid, uid) != 0)) {
        _exit(100);
      }
      const std::map<std::string, int> numbers = Run(adapters, PortNumberFilePath());
      _exit(notices.empty() && numbers.count(name) != 0 ? numbers.at(name) : 200);
    }
    int nStatus = 0;
    return child > 0 && waitpid(child, &nStatus, 0) == child && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  };
  // The first user to keep numbers there starts from the numbers of its own file.
  const fs::path own = m_state / "own";
  fs::create_directories(own / "kelvora");
  std::ofstream(own / "kelvora" / "ports") << "COM7 usb:0403:6001:sn=BBBB:if=00\n";
  ASSERT_EQ(setenv("XDG_STATE_HOME", own.c_str(), 1), 0);
  EXPECT_EQ(runAs(0, {ADAPTER_B}, "FTDI Adapter B"), 7);
  EXPECT_EQ(runAs(65534, {ADAPTER_A, ADAPTER_B}, "FTDI Adapter B"), 7);  // root's number for B
  EXPECT_EQ(runAs(65534, {ADAPTER_A}, "FTDI Adapter A"), 1);
  EXPECT_EQ(runAs(0, {ADAPTER_A}, "FTDI Adapter A"), 1);  // nobody's number for A
  // Without the shared folder, each user's own file, as before.
  ASSERT_EQ(setenv("KELVORA_SHARED_STATE_DIR", "", 1), 0);
  EXPECT_EQ(PortNumberFilePath(), (own / "kelvora" / "ports").string());
  ASSERT_EQ(setenv("XDG_STATE_HOME", saved.c_str(), 1), 0);
}

}  // namespace
