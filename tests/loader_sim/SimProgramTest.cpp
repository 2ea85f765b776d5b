#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DeviceWire.h"
#include "netport/TelnetComPort.h"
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
  const SimCommandLine net =
      Parse({"--listen", "rfc2217://[::1]:0", "--listen-file", "addr", "--refuse-com-port-option",
             "--drop-connection-after-bytes", "500", "--wake-on-rts", "--info-fill", "FF"});
  ASSERT_EQ(net.error, "");
  EXPECT_TRUE(net.options.bListen && net.options.listen.bIpv6 && net.options.bRefuseComPort);
  EXPECT_EQ(net.options.strListenFile, "addr");
  EXPECT_EQ(net.options.nDropAfterBytes, 500);
  EXPECT_TRUE(net.options.device.bWakeOnRts);
  EXPECT_EQ(net.options.device.nInfoFill, 0xFF);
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
      {{"--com-dir", "/tmp"}, "--com-dir and --com (or --listen) are required"},
      {{"--listen", "rfc2217://127.0.0.1:0", "--com-dir", "/tmp"},
       "--listen serves the line on the network: leave out --com-dir and --com"},
      {{"--listen", "rfc2217://192.168.1.5:4001"},
       "192.168.1.5 is not a loopback address: the emulator serves this machine only; use 127.0.0.1 or [::1]"},
      {{"--com-dir", "/tmp", "--com", "1", "--wake-on-rts"},
       "--listen-file, --refuse-com-port-option, --drop-connection-after-bytes and --wake-on-rts go with --listen"},
      {{"--listen", "tcp://127.0.0.1:0", "--refuse-com-port-option"},
       "--refuse-com-port-option goes with an rfc2217:// address"},
      {{"--listen"}, "--listen needs a value"},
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
  void SetUp() override { Start({"--com-dir", m_dir.string(), "--com", "4"}); }
  void Start(const std::vector<std::string>& args) {
    fs::create_directories(m_dir);
    std::vector<char*> argv = {const_cast<char*>(KELVORA_LOADER_SIM_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execv(KELVORA_LOADER_SIM_PATH, argv.data());
      _exit(127);
    }
  }
  // Ends the emulator with SIGTERM; its exit status.
  int Stop() {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

  fs::path m_dir = fs::temp_directory_path() / ("loader-sim-" + std::to_string(getpid()));
  fs::path m_log = m_dir / "log";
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
  EXPECT_EQ(Stop(), 0);
  EXPECT_NE(Log().find("verdict: not written"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the emulator";
}

// The emulator as a serial device server: the address for scripts, a
// device that only an RTS pulse switches on, and 0xFF both ways.
class SimListening : public SimProgram {
 protected:
  void SetUp() override {
    Start({"--listen", "rfc2217://127.0.0.1:0", "--listen-file", (m_dir / "address").string(), "--wake-on-rts",
           "--info-fill", "FF"});
  }
  // Connects to the address in the listen file and agrees COM-PORT-OPTION.
  int Connect() {
    std::string url;
    if (!WaitFor([&] { return std::getline(std::ifstream(m_dir / "address"), url) && !url.empty(); })) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
    Send(fd, TelnetNegotiation(TELNET_WILL, TELNET_OPTION_COM_PORT));
    return fd;
  }
  static void Send(int fd, const TelnetMessage& m) { ASSERT_EQ(send(fd, m.data(), m.size(), 0), ssize_t(m.size())); }
  // Escaped as the program's side does.
  static void SendData(int fd, const Bytes& data) {
    Bytes wire(TelnetEscapedMax(data.size()));
    std::size_t n = 0;
    TelnetEscape(data.data(), data.size(), wire.data(), wire.size(), n);
    ASSERT_EQ(send(fd, wire.data(), n, 0), static_cast<ssize_t>(n));
  }
  // The binary replies that arrive within about nMs, and the raw bytes.
  struct Received : ITelnetEvents {
    Bytes wire;
    Bytes data;
    void OnNegotiation(std::uint8_t, std::uint8_t) override {}
    void OnSubnegotiation(std::uint8_t, const std::uint8_t*, std::size_t) override {}
  };
  static Received Receive(int fd, int nMs) {
    Received got;
    CTelnetDecoder decoder;
    for (int i = 0; i < nMs / 10; ++i) {
      pollfd p{fd, POLLIN, 0};
      std::uint8_t buffer[256];
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.wire.insert(got.wire.end(), buffer, buffer + n);
      std::uint8_t data[256];
      const std::size_t nData = decoder.Feed(buffer, static_cast<std::size_t>(n), data, got);
      got.data.insert(got.data.end(), data, data + nData);
    }
    return got;
  }
};

TEST_F(SimListening, AnRtsPulseSwitchesTheDeviceOnAndItsAnswerCarries0xFFEscaped) {
  const int fd = Connect();
  ASSERT_GE(fd, 0) << Log();
  SendData(fd, BinaryRequest(PKT_HELLO));
  EXPECT_TRUE(BinaryReplies(Receive(fd, 300).data).empty()) << "off until RTS drops and rises";
  Send(fd, ComPortSetControl(ComPortControl::RtsOff));
  Send(fd, ComPortSetControl(ComPortControl::RtsOn));
  SendData(fd, BinaryRequest(PKT_HELLO));
  SendData(fd, BinaryRequest(PKT_INFO));
  const Received got = Receive(fd, 500);
  const auto replies = BinaryReplies(got.data);
  ASSERT_EQ(replies.size(), 2u) << Log();
  EXPECT_EQ(replies[0][BP_REP_CMD], CMD_HELLO);
  ASSERT_EQ(replies[1].size(), 15u);
  EXPECT_EQ(Bytes(replies[1].begin() + 10, replies[1].end()), Bytes(5, 0xFF));
  const Bytes escaped(10, 0xFF);
  EXPECT_NE(std::search(got.wire.begin(), got.wire.end(), escaped.begin(), escaped.end()), got.wire.end());
  close(fd);
  EXPECT_EQ(Stop(), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("kelvora-loader-sim: listening on rfc2217://127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("rfc2217: SET-CONTROL RTS off"), std::string::npos) << log;
  EXPECT_NE(log.find("network: 1 client(s), 0 turned away;"), std::string::npos) << log;
  EXPECT_NE(log.find(", 1 RTS pulse(s), "), std::string::npos) << log;
  EXPECT_NE(log.find("device still in its loader"), std::string::npos) << log;
}

}  // namespace
}  // namespace loadersim::test
