#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DeviceWire.h"
#include "protocol/Packets.h"
#include "tools/loader-sim/SimOptions.h"
#include "tools/loader-sim/SimRun.h"

namespace loadersim::test {
namespace {

namespace fs = std::filesystem;

SimCommandLine Parse(std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> list(args);
  return ParseSimCommandLine(list);
}

TEST(SimCommandLine, TakesEveryOptionAndRefusesWhatItDoesNotKnow) {
  const SimCommandLine full = Parse({"--com-dir",    "/tmp",      "--com",         "3",
                                     "--family",     "text",      "--brenzel",     "--address",
                                     "K7",           "--range",   "1000-1fff",     "--text-class",
                                     "15",           "--version", "F1240101",      "--power-on-ms",
                                     "800",          "--pace",    "--parity",      "even",
                                     "--seed",       "9",         "--flip-in",     "0.01",
                                     "--refuse-at",  "3,5",       "--late-ms",     "1100",
                                     "--double",     "0.5",       "--silent-from", "40",
                                     "--hang-up-at", "12"});
  ASSERT_EQ(full.error, "");
  const DeviceOptions& d = full.options.device;
  EXPECT_EQ(full.options.nCom, 3);
  EXPECT_TRUE(d.family == Family::Text && d.bBrenzel && d.bPace);
  EXPECT_EQ(d.cAddr2, '7');
  EXPECT_EQ(d.nReservedHi, 0x1FFF);
  EXPECT_EQ(d.cParity, 'E');
  EXPECT_EQ(d.faults.refuseAt, (std::vector<int>{3, 5}));
  EXPECT_EQ(d.faults.nHangUpAt, 12);
  EXPECT_TRUE(Parse({"--com-dir", "/tmp", "--com", "1", "--late-writes-only"}).options.device.faults.bLateWritesOnly);
  const SimCommandLine dialogue =
      Parse({"--com-dir",        "/tmp", "--com",          "1",        "--family",         "text",
             "--nak-greeting",   "2",    "--nak-version",  "1",        "--ignore-version", "3",
             "--refuse-version", "4",    "--answer-0702",  "none",     "--range-reply",    "00FC0",
             "--text-class",     "XYZ",  "--expect-table", "rel.table"});
  ASSERT_EQ(dialogue.error, "");
  const DeviceOptions& t = dialogue.options.device;
  EXPECT_EQ(t.nNakGreetings, 2);
  EXPECT_EQ(t.nNakVersions, 1);
  EXPECT_EQ(t.nIgnoredVersions, 3);
  EXPECT_EQ(t.nRefusedVersions, 4);
  EXPECT_EQ(t.strAnswer0702, "");
  EXPECT_EQ(t.strRangeReply, "00FC0");
  EXPECT_EQ(t.strTextClass, "XYZ");
  EXPECT_EQ(dialogue.options.strExpectTable, "rel.table");

  struct Bad {
    std::vector<std::string_view> args;
    const char* error;
  };
  const Bad bad[] = {
      {{"--com-dir", "/tmp", "--com", "3", "--frobnicate"}, "unknown option --frobnicate"},
      {{"--com-dir", "/tmp", "--com", "10"}, "bad value for --com: 10"},
      {{"--com-dir", "/tmp", "--com", "7"}, "bad value for --com: 7"},  // -com7 names no port of the updater
      {{"--com-dir", "/tmp"}, "--com-dir and --com are required"},
      {{"--com-dir", "/tmp", "--com", "1", "--double", "2"}, "bad value for --double: 2"},
      {{"--com-dir", "/tmp", "--com", "1", "--brenzel"}, "--brenzel is a text-family variant; add --family text"},
      {{"--com-dir", "/tmp", "--com", "1", "--expect-match"},
       "--expect-match needs --expect FILE.hex or --expect-table FILE"},
      {{"--com-dir", "/tmp", "--com", "1", "--expect", "a.hex", "--expect-table", "a.table"},
       "--expect and --expect-table are two ways to give one release: give one"},
      {{"--com-dir", "/tmp", "--com", "1", "--class", "1A"}, "bad value for --class: 1A"},
      {{"--com-dir", "/tmp", "--com"}, "--com needs a value"},
  };
  for (const Bad& b : bad) EXPECT_EQ(ParseSimCommandLine(b.args).error, b.error);
}

TEST(SimCommandLine, RefusesAnExpectFileThatIsNotIntelHexWithFileAndLine) {
  const fs::path hex = fs::temp_directory_path() / "loader-sim-bad.hex";
  std::ofstream(hex) << ":020000040000FA\n:10000000ZZ\n";
  SimOptions options;
  options.strComDir = fs::temp_directory_path().string();
  options.nCom = 1;
  options.strExpect = hex.string();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunSim(options, out, err), EXIT_USAGE);
  EXPECT_NE(err.str().find(hex.string() + ":2: not valid Intel HEX"), std::string::npos) << err.str();
  fs::remove(hex);
}

// The program on a real pseudo-terminal: the link appears, the device answers
// through it, and the settings the other end sets are read.
class SimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("loader-sim-" + std::to_string(getpid()));
    fs::create_directories(m_dir);
    m_log = m_dir / "log";
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(KELVORA_LOADER_SIM_PATH, KELVORA_LOADER_SIM_PATH, "--com-dir", m_dir.c_str(), "--com", "4",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    fs::remove_all(m_dir);
  }
  std::string Log() const {
    std::ifstream file(m_log);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool WaitFor(const std::function<bool()>& condition) const {
    for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return condition();
  }

  fs::path m_dir;
  fs::path m_log;
  pid_t m_pid = -1;
};

TEST_F(SimProgram, AppearsAsComNAndReadsTheLineSettings) {
  const fs::path link = m_dir / "com4";
  ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }));
  const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  settings.c_cflag |= CSTOPB;
  cfsetspeed(&settings, B9600);
  tcsetattr(fd, TCSANOW, &settings);
  const Bytes hello = BinaryRequest(PKT_HELLO);
  ASSERT_EQ(write(fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  Bytes reply;
  ASSERT_TRUE(WaitFor([&] {
    pollfd p{fd, POLLIN, 0};
    std::uint8_t buffer[64];
    if (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) reply.insert(reply.end(), buffer, buffer + n);
    }
    return !BinaryReplies(reply).empty();
  }));
  EXPECT_EQ(BinaryReplies(reply)[0][BP_REP_CMD], CMD_HELLO);
  cfsetspeed(&settings, B57600);
  settings.c_cflag &= ~CSTOPB;
  tcsetattr(fd, TCSANOW, &settings);
  ASSERT_EQ(write(fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  EXPECT_TRUE(WaitFor([&] { return Log().find("line 57600 bit/s, 1 stop bit(s)") != std::string::npos; })) << Log();
  EXPECT_NE(Log().find("line 9600 bit/s, 2 stop bit(s)"), std::string::npos) << Log();
  close(fd);
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(Log().find("verdict: not written"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the emulator";
}

}  // namespace
}  // namespace loadersim::test
