// The emulator's network line over a real loopback socket, in this process:
// a client connects, sends, reads; the line's reads and settings are looked
// at as the emulator's loop does.
#include "tools/loader-sim/NetLine.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/system/SystemError.h"

namespace loadersim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes MessageBytes(const TelnetMessage& m) { return Bytes(m.data(), m.data() + m.size()); }

class CClient {
 public:
  explicit CClient(int nPort) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(nPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_bConnected = connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~CClient() {
    if (m_fd >= 0) close(m_fd);
  }
  CClient(const CClient&) = delete;
  CClient& operator=(const CClient&) = delete;

  bool Connected() const { return m_bConnected; }
  // Ends the connection in order, or with a reset (no lingering: the
  // system sends RST).
  void End(bool bReset) {
    if (bReset) {
      const linger now{1, 0};
      setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    close(m_fd);
    m_fd = -1;
  }
  void Send(const Bytes& bytes) {
    ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives within a short while; stops early at n bytes. Empty with
  // bClosed set when the server closed the connection.
  Bytes Receive(std::size_t n, bool* pClosed = nullptr) {
    Bytes got;
    for (int i = 0; i < 100 && got.size() < n; ++i) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buffer[512];
      const ssize_t r = recv(m_fd, buffer, sizeof buffer, 0);
      if (r <= 0) {
        if (pClosed != nullptr) *pClosed = true;
        break;
      }
      got.insert(got.end(), buffer, buffer + r);
    }
    return got;
  }

 private:
  int m_fd = -1;
  bool m_bConnected = false;
};

class NetLineTest : public ::testing::Test {
 protected:
  void Open(NetProtocol protocol, std::int64_t nDropAfter = -1, const std::string& host = "127.0.0.1",
            bool bIpv6 = false) {
    NetLineOptions options;
    options.address.protocol = protocol;
    options.address.strHost = host;
    options.address.bIpv6 = bIpv6;
    options.initial.nBaud = 9600;
    options.initial.cParity = 'N';
    options.nDropAfterBytes = nDropAfter;
    m_line = std::make_unique<CNetLine>(options, m_log);
    std::string error;
    ASSERT_TRUE(m_line->Listen(error)) << error;
    m_nPort = std::stoi(m_line->Url().substr(m_line->Url().rfind(':') + 1));
    ASSERT_GT(m_nPort, 0);
  }
  // Accepts: the loop's Idle() does it when the listening socket is readable.
  void AcceptClient() {
    for (int i = 0; i < 100 && m_line->Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(m_line->Idle());
  }
  // The reads the loop makes until nWant bytes came, each with the speed
  // that the line had when its bytes came (and each change of speed).
  std::vector<std::pair<Bytes, int>> ReadAll(std::size_t nWant) {
    std::vector<std::pair<Bytes, int>> reads;
    std::size_t nGot = 0;
    int nBaud = m_line->Settings().nBaud;
    for (int i = 0; i < 200 && nGot < nWant; ++i) {
      std::uint8_t buffer[256];
      const LineRead read = m_line->Read(buffer, sizeof buffer);
      if (read.nBytes > 0 || m_line->Settings().nBaud != nBaud) {
        nBaud = m_line->Settings().nBaud;
        reads.emplace_back(Bytes(buffer, buffer + read.nBytes), nBaud);
      }
      nGot += read.nBytes;
      if (!read.bMore) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reads;
  }

  // Reads until the line lets the client go.
  void ReadUntilIdle() {
    std::uint8_t buffer[16];
    for (int i = 0; i < 100 && !m_line->Idle(); ++i) {
      m_line->Read(buffer, sizeof buffer);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(m_line->Idle());
  }

  std::ostringstream m_log;
  std::unique_ptr<CNetLine> m_line;
  int m_nPort = 0;
};

TEST_F(NetLineTest, EndsAReadWhereTheSpeedChanges) {
  Open(NetProtocol::Rfc2217);
  CClient client(m_nPort);
  ASSERT_TRUE(client.Connected());
  AcceptClient();
  // Two commands with no bytes between them still reach the loop one at a
  // time: a change that is undone at once (an RTS pulse) is not lost.
  Bytes stream = MessageBytes(TelnetNegotiation(TELNET_WILL, TELNET_OPTION_COM_PORT));
  for (const Bytes& part :
       {Bytes{0x01, 0x02}, MessageBytes(ComPortSetBaudrate(38400)), Bytes{0x03, 0xFF, 0xFF},
        MessageBytes(ComPortSetBaudrate(19200)), MessageBytes(ComPortSetBaudrate(4800)), Bytes{0x04}}) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  client.Send(stream);
  const auto reads = ReadAll(5);
  const std::vector<std::pair<Bytes, int>> expected = {
      {{0x01, 0x02}, 9600}, {{0x03, 0xFF}, 38400}, {{}, 19200}, {{0x04}, 4800}};
  EXPECT_EQ(reads, expected);
  EXPECT_EQ(m_line->Counts().nIacIn, 1);
  // The device's 0xFF goes out escaped; replies came before it.
  ASSERT_TRUE(m_line->Write(Bytes{0xFF, 0x41}.data(), 2));
  const Bytes replies = MessageBytes(TelnetNegotiation(TELNET_DO, TELNET_OPTION_COM_PORT));
  const Bytes got = client.Receive(replies.size() + 2 * 10 + 3);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(Bytes(got.end() - 3, got.end()), (Bytes{0xFF, 0xFF, 0x41}));
  EXPECT_EQ(m_line->Counts().nIacOut, 1);
}

TEST_F(NetLineTest, RawTcpPassesEveryByteAndKeepsThePortsSpeed) {
  Open(NetProtocol::RawTcp);
  CClient client(m_nPort);
  AcceptClient();
  const Bytes bytes = {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x96, 0x00, 0xFF, 0xF0};  // looks like SET-BAUDRATE
  client.Send(bytes);
  const auto reads = ReadAll(bytes.size());
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].first, bytes);
  EXPECT_EQ(reads[0].second, 9600);
  ASSERT_TRUE(m_line->Write(bytes.data(), bytes.size()));
  EXPECT_EQ(client.Receive(bytes.size()), bytes);
}

TEST_F(NetLineTest, TurnsAwayASecondClientAndTakesTheNextOneWhenTheFirstLeft) {
  Open(NetProtocol::RawTcp);
  {
    CClient first(m_nPort);
    AcceptClient();
    CClient second(m_nPort);
    bool bClosed = false;
    for (int i = 0; i < 50 && !bClosed; ++i) {
      m_line->Idle();
      second.Receive(1, &bClosed);
    }
    EXPECT_TRUE(bClosed) << "a second client is told at once";
    EXPECT_EQ(m_line->Counts().nTurnedAway, 1);
  }
  std::uint8_t buffer[16];
  for (int i = 0; i < 100 && !m_line->Idle(); ++i) {  // the first one's end of file
    m_line->Read(buffer, sizeof buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(m_line->Idle());
  CClient third(m_nPort);
  AcceptClient();
  EXPECT_EQ(m_line->Counts().nClients, 2);
}

TEST_F(NetLineTest, DropsTheConnectionOnceAfterTheBytesAsked) {
  Open(NetProtocol::RawTcp, 3);
  {
    CClient client(m_nPort);
    AcceptClient();
    client.Send({1, 2, 3, 4, 5});
    const auto reads = ReadAll(3);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, (Bytes{1, 2, 3}));
    std::uint8_t buffer[16];
    EXPECT_EQ(m_line->Read(buffer, sizeof buffer).nBytes, 0u) << "the rest goes with the connection";
    bool bClosed = false;
    client.Receive(1, &bClosed);
    EXPECT_TRUE(bClosed);
    EXPECT_TRUE(m_line->Idle());
  }
  CClient again(m_nPort);
  AcceptClient();
  again.Send({6, 7, 8, 9});
  EXPECT_EQ(ReadAll(4).size(), 1u) << "the drop comes once per run";
}

// The listener is bound to the very address asked (any of 127/8 or ::1),
// and the log names each client by its address.
TEST_F(NetLineTest, ListensOnTheAddressAskedAndNamesTheClient) {
  struct Case {
    std::string host;
    bool bIpv6;
    std::string other;  // an address of this machine where it must not answer
    std::string from;   // the client's own address: the loopback's first one
  };
  const Case cases[] = {
      {"127.0.0.1", false, "127.0.0.2", "127.0.0.1"},
      {"127.0.0.2", false, "127.0.0.1", "127.0.0.1"},
      {"::1", true, "127.0.0.1", "::1"},
  };
  for (const Case& c : cases) {
    m_log.str("");
    Open(NetProtocol::RawTcp, -1, c.host, c.bIpv6);
    const std::string bracketed = c.bIpv6 ? "[" + c.host + "]" : c.host;
    EXPECT_EQ(m_line->Url(), "tcp://" + bracketed + ":" + std::to_string(m_nPort));
    CNetSocket elsewhere;
    EXPECT_FALSE(elsewhere.Connect(c.other, m_nPort, 1000).Ok()) << c.host;
    CNetSocket client;
    ASSERT_TRUE(client.Connect(c.host, m_nPort, 1000).Ok()) << c.host;
    AcceptClient();
    CNetSocket second;
    ASSERT_TRUE(second.Connect(c.host, m_nPort, 1000).Ok()) << c.host;
    for (int i = 0; i < 100 && m_line->Counts().nTurnedAway == 0; ++i) {
      m_line->Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string log = m_log.str();
    EXPECT_NE(log.find("client " + c.from + ":" + std::to_string(client.LocalPort()) + " connected"), std::string::npos)
        << log;
    EXPECT_NE(log.find("client " + c.from + ":" + std::to_string(second.LocalPort()) + " turned away"),
              std::string::npos)
        << log;
  }
}

TEST_F(NetLineTest, TellsAClientThatClosedFromAConnectionThatBroke) {
  struct Case {
    bool bReset;
    const char* pszLogged;
  };
  for (const Case& c : {Case{false, "the client closed the connection"}, Case{true, "the connection broke"}}) {
    m_log.str("");
    Open(NetProtocol::RawTcp);
    CClient client(m_nPort);
    AcceptClient();
    client.End(c.bReset);
    ReadUntilIdle();
    EXPECT_NE(m_log.str().find(c.pszLogged), std::string::npos) << m_log.str();
  }
}

TEST_F(NetLineTest, APortInUseIsRefusedWithTheSystemsReasonAndAHint) {
  Open(NetProtocol::Rfc2217);
  NetLineOptions options;
  options.address.strHost = "127.0.0.1";
  options.address.nPort = m_nPort;
  CNetLine again(options, m_log);
  std::string error;
  EXPECT_FALSE(again.Listen(error));
  EXPECT_EQ(error, "cannot listen on rfc2217://127.0.0.1:" + std::to_string(m_nPort) + ": " +
                       SystemErrorText(EADDRINUSE) + "; choose another port, or 0 for a free one");
}

}  // namespace
}  // namespace loadersim::test
