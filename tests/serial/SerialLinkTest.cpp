// The link with its real threads over pseudo-terminals.
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <thread>

#include "LinkFixture.h"
#include "LoopbackServer.h"
#include "platform/system/SystemError.h"

namespace {

// A window whose message pass runs a hook.
class CHookWindow final : public ILinkWindow {
 public:
  explicit CHookWindow(std::function<void()> onPump) : m_onPump(std::move(onPump)) {}
  void PumpMessages(BOOL /*bDialog*/) override {
    ++nPumps;
    m_onPump();
  }
  void WaitPumping(BOOL bDialog, int nCount) override {
    nWaitPumpings += nCount;
    for (int i = 0; i < nCount; ++i) PumpMessages(bDialog);
  }
  void SetWaitCursor(bool bWait) override { bWaitCursor = bWait; }

  int nPumps = 0;
  int nWaitPumpings = 0;
  bool bWaitCursor = false;

 private:
  std::function<void()> m_onPump;
};

}  // namespace

TEST_F(LinkTest, EveryByteValuePassesBothWays) {
  StartSettled();
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);

  EXPECT_EQ(m_link.Write(all.data(), static_cast<int>(all.size())), 256);
  m_link.WriteByte(0x106);
  std::vector<std::uint8_t> expected = all;
  expected.push_back(0x06);
  EXPECT_EQ(m_pty.Receive(expected.size()), expected);

  m_pty.Send(all);
  EXPECT_EQ(Pump(all.size()), all);
  std::uint8_t byte = 0;
  EXPECT_FALSE(m_link.ReadByte(byte));
  EXPECT_TRUE(m_box.Texts().empty());
}

TEST_F(LinkTest, LineSettingsAsTheOtherEndSeesThem) {
  struct Case {
    int nBaud;
    char cParity;
    int nStopBits;
    speed_t speed;
  };
  for (const Case& c : {Case{57600, 'N', 2, B57600}, Case{9600, 'E', 1, B9600}, Case{38400, 'N', 1, B38400},
                        Case{1200, 'E', 2, B1200}}) {
    SCOPED_TRACE(c.nBaud);
    ASSERT_TRUE(OpenPort(c.nBaud, c.cParity, c.nStopBits));
    termios tio = {};
    ASSERT_EQ(tcgetattr(m_pty.Device(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.nStopBits == 2);
    // A pseudo-terminal keeps no parity: the letter is checked by the refusal of 'X' below.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0U);
    EXPECT_EQ(tio.c_lflag & ICANON, 0U);
    m_link.Close();
  }
  EXPECT_TRUE(m_box.Texts().empty());
}

TEST_F(LinkTest, WriteRightAfterStartQueuesAFullRingThenTheRestWhileDraining) {
  std::vector<std::pair<int, int>> firstFull;  // head and tail when Write first found no room
  CHookWindow window([&] {
    if (firstFull.empty()) firstFull.emplace_back(m_link.TxHead(), m_link.TxTail());
    Message msg;
    while (m_loop.PeekMessage(msg)) {
    }
  });
  Start();
  m_link.SetWindow(&window);
  const std::vector<std::uint8_t> data = Pattern(20000);
  std::vector<std::uint8_t> received;
  std::thread device([&] { received = m_pty.Receive(data.size()); });
  EXPECT_EQ(m_link.Write(data.data(), static_cast<int>(data.size())), 20000);
  device.join();
  EXPECT_EQ(received, data);
  ASSERT_FALSE(firstFull.empty());
  EXPECT_EQ(firstFull.front(), std::make_pair(CSerialLink::RING_SIZE, 0));
}

TEST_F(LinkTest, OnceTheTailMovedTheRingTakes16383) {
  StartSettled();
  const std::vector<std::uint8_t> first = Pattern(100);
  m_link.Write(first.data(), 100);
  for (int i = 0; i < 500 && m_link.TxTail() != 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(m_link.TxTail(), 100);
  m_pty.FillLine();  // the writer can send nothing more until the device reads

  // Without a window Write waits on the writer alone: the device starts
  // reading only once the ring is seen full.
  std::atomic<bool> bFull = false;
  std::thread watcher([&] {
    while (!bFull) {
      if (m_link.TxHead() == 99) bFull = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!m_pty.Receive(1 << 20, 300).empty()) {
    }
  });
  const std::vector<std::uint8_t> data = Pattern(16400, 3);
  EXPECT_EQ(m_link.Write(data.data(), static_cast<int>(data.size())), 16400);
  watcher.join();
  EXPECT_TRUE(bFull);
}

// Without a window, Write waits on the writer alone, many times over while
// the device reads at its own pace: every wake-up must reach it (the writer
// publishes the tail and reads the waiting flag so that one of the two sides
// always sees the other).
TEST_F(LinkTest, WriteWaitingForRoomIsWokenEveryTime) {
  StartSettled();
  const std::vector<std::uint8_t> data = Pattern(200000, 5);
  std::vector<std::uint8_t> received;
  std::thread device([&] { received = m_pty.Receive(data.size(), 60000); });
  EXPECT_EQ(m_link.Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
  device.join();
  EXPECT_EQ(received, data);
}

// A normal close sends what was queued before it; a dead line holds the
// flush no longer than the bytes' time on the line and a margin; a stopped
// link does not wait at all.
TEST_F(LinkTest, FlushSendsWhatWasQueuedBeforeTheStop) {
  StartSettled();
  const std::vector<std::uint8_t> data = Pattern(600, 7);
  m_link.Write(data.data(), static_cast<int>(data.size()));
  m_link.Flush();
  m_link.StopThreads();
  EXPECT_EQ(m_pty.Receive(data.size(), 2000), data);
}

// The flush runs the window's messages once per slice of its wait, so the
// passes tell how long it waited without a clock.
TEST_F(LinkTest, FlushOfADeadLineEndsAndAStoppedLinkDoesNotWait) {
  CHookWindow window([] {});
  StartSettled();
  m_link.SetWindow(&window);
  m_pty.FillLine();
  const std::vector<std::uint8_t> data = Pattern(200);
  m_link.Write(data.data(), static_cast<int>(data.size()));
  m_link.Flush();
  EXPECT_NE(m_link.TxHead(), m_link.TxTail()) << "the line took nothing";
  // 200 bytes of 11 bits at 57600 bit/s take 38 ms, and the margin comes on top.
  const int nWaitMs = 200 * 11 * 1000 / 57600 + 1 + CSerialLink::FLUSH_MARGIN_MS;
  EXPECT_LE(window.nPumps, (nWaitMs + CSerialLink::FLUSH_SLICE_MS - 1) / CSerialLink::FLUSH_SLICE_MS);
  m_link.StopThreads();
  window.nPumps = 0;
  m_link.Flush();
  EXPECT_EQ(window.nPumps, 0);
}

// Bytes nobody takes: the ring keeps the newest, and the window is told of
// them once, however many reads the flood takes (the queue stays bounded).
TEST_F(LinkTest, ReceiveRingKeepsTheNewestBytes) {
  struct Case {
    std::size_t nSent;
    std::size_t nKept;
    int nHead;  // where the reader's head ends
  };
  for (const Case& c : {Case{16384, 16384, 16384}, Case{20000, 16383, 20000 - 16384}}) {
    SCOPED_TRACE(c.nSent);
    StartSettled();
    m_nAnnounced = 0;
    m_nRxMessages = 0;
    const std::vector<std::uint8_t> data = Pattern(c.nSent, 5);
    m_pty.Send(data);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_link.RxHead() != c.nHead && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(m_link.RxHead(), c.nHead);
    Pump(c.nSent, false, 200);
    EXPECT_EQ(m_nRxMessages, 1);
    const std::vector<std::uint8_t> kept = ReadAll();
    EXPECT_EQ(kept, std::vector<std::uint8_t>(data.end() - static_cast<std::ptrdiff_t>(c.nKept), data.end()));
    m_link.Close();
  }
}

TEST_F(LinkTest, PortThatCannotBeOpenedTakesSevenAttempts) {
  CSerialLink holder;
  ASSERT_TRUE(holder.Open(nullptr, PORT, 9600, 'N', 8, 1, FLOW_NONE, EV_RXCHAR));
  struct Case {
    int nPort;
    const char* pszText;
  };
  for (const Case& c : {Case{PORT, "in use by another program: "}, Case{9, "No such file"}}) {
    SCOPED_TRACE(c.nPort);
    std::vector<int> sleeps;
    m_link.SetSleeper([&](int nMs) { sleeps.push_back(nMs); });
    EXPECT_FALSE(m_link.Open(&m_loop, c.nPort, 9600, 'N', 8, 1, FLOW_NONE, EV_RXCHAR));
    EXPECT_FALSE(m_link.IsOpen());
    // A pause before every attempt, and nothing after the last one fails.
    EXPECT_EQ(sleeps, std::vector<int>(CSerialLink::OPEN_ATTEMPTS, CSerialLink::OPEN_RETRY_MS));
    const std::vector<std::string> texts = m_box.Texts();
    ASSERT_FALSE(texts.empty());
    const std::string head = "ATTENTION:  Error 11 (COM" + std::to_string(c.nPort) + ")\n\n";
    EXPECT_EQ(texts.back().substr(0, head.size()), head);
    EXPECT_NE(texts.back().find(c.pszText), std::string::npos) << texts.back();
  }
  EXPECT_NE(m_box.Texts().front().find("(process ID " + std::to_string(getpid()) + ")"), std::string::npos);
}

TEST_F(LinkTest, RefusedSettingIsReportedWithItsCodeAndThePortStaysOpen) {
  m_com.MapPort(7, "/dev/null");
  struct Case {
    int nPort;
    int nBaud;
    char cParity;
    std::uint32_t dwMask;
    int nCode;
  };
  for (const Case& c : {Case{3, 12345, 'N', EV_RXCHAR, 1}, Case{3, 9600, 'X', EV_RXCHAR, 2},
                        Case{7, 9600, 'N', EV_RXCHAR, 3}, Case{3, 9600, 'N', 0x0100, 4}}) {
    SCOPED_TRACE(c.nCode);
    EXPECT_TRUE(m_link.Open(&m_loop, c.nPort, c.nBaud, c.cParity, 8, 1, FLOW_NONE, c.dwMask));
    EXPECT_TRUE(m_link.IsOpen());
    const std::vector<std::string> texts = m_box.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("ATTENTION:  Error " + std::to_string(c.nCode) + " (COM", 0), 0U) << texts.back();
    m_link.Close();
  }
}

TEST_F(LinkTest, StopAndCloseWithoutThreadsOnlyPump) {
  CHookWindow window([] {});
  m_link.SetWindow(&window);
  ASSERT_TRUE(OpenPort());
  m_link.Close();
  m_link.Close();
  EXPECT_FALSE(m_link.IsOpen());
  EXPECT_EQ(window.nWaitPumpings, 300);  // Open's, then each Close's stop
  EXPECT_FALSE(window.bWaitCursor);
  const std::uint8_t byte = 1;
  EXPECT_EQ(m_link.Write(&byte, 1), 0);
}

TEST_F(LinkTest, StopReleasesAWriterThatTheLineHoldsUp) {
  StartSettled();
  m_pty.FillLine();
  // More than the kernel may still find room for once it moves bytes on.
  const std::vector<std::uint8_t> data = Pattern(16000);
  m_link.Write(data.data(), 16000);
  for (int i = 0; i < 1000 && !m_link.WritePending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(m_link.WritePending());
  m_link.StopThreads();
  EXPECT_TRUE(m_link.ThreadsEnded()) << "the writer was let go at the grace time, still held up by the line";
  EXPECT_FALSE(m_link.WriterAlive());
  EXPECT_FALSE(m_link.ReaderAlive());
  EXPECT_FALSE(m_link.IsOpen());
}

// A hang-up closes the link at once: one box, the owner woken, nothing more
// queued, an idle reader; the next Open starts afresh.
TEST_F(LinkTest, FarEndClosingGivesOneBoxAndClosesTheLink) {
  Start();
  const std::vector<std::uint8_t> data = Pattern(3000);
  m_link.Write(data.data(), 3000);
  m_pty.Receive(10);
  EXPECT_FALSE(m_link.LineLost());
  m_pty.CloseDevice();
  ASSERT_TRUE(m_box.WaitForBoxes(1));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (m_link.IsOpen() && std::chrono::steady_clock::now() < end) m_loop.WaitMessage();
  EXPECT_FALSE(m_link.IsOpen());
  EXPECT_TRUE(m_link.LineLost());
  EXPECT_EQ(m_link.LineLostReason(), SystemErrorText(EIO));
  Message msg;
  bool bWoken = false;
  while (m_loop.PeekMessage(msg)) bWoken = bWoken || msg.nMsg == WM_SERIAL_RX;
  EXPECT_TRUE(bWoken) << "a session waiting for a message must look at the link again";
  EXPECT_EQ(m_link.Write(data.data(), 3000), 0);
  // A while on the hung-up line: a reader that asked the device again would
  // ask without end, as the terminal stays readable.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> texts = m_box.Texts();
  ASSERT_EQ(texts.size(), 1U);
  EXPECT_NE(texts[0].find("no longer connected"), std::string::npos) << texts[0];
  EXPECT_TRUE(m_link.ReaderAlive());
  m_link.StopThreads();
  EXPECT_FALSE(m_link.ReaderAlive());
  EXPECT_EQ(m_pDevice->CallsAfterHangUp(), 0) << "the threads went on asking the device after it hung up";
  m_link.Close();

  // The terminal is gone with its device: the port is the opening's own failure.
  m_link.SetSleeper([](int) {});
  EXPECT_FALSE(OpenPort());
  EXPECT_FALSE(m_link.LineLost());
  ASSERT_EQ(m_box.Texts().size(), 2U);
  EXPECT_EQ(m_box.Texts()[1].rfind("ATTENTION:  Error 11 (COM3)", 0), 0U) << m_box.Texts()[1];
}

// A server that goes away: the same closed link, and the box speaks of the
// server and the network, not of a cable.
TEST_F(LinkTest, ALostConnectionClosesTheLinkAndNamesTheServer) {
  m_link.SetSleeper([](int) {});
  std::optional<loopback::CServer> server(std::in_place, loopback::Answer::Accept);
  ASSERT_TRUE(server->Listening());
  m_com.MapAddress(5, "rfc2217://127.0.0.1:" + std::to_string(server->Port()));
  ASSERT_TRUE(m_link.Open(&m_loop, 5, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  ASSERT_TRUE(m_link.StartThreads(THREAD_WRITER | THREAD_READER));
  server->WaitFor([](const loopback::Record& r) { return r.nConnections == 1; });
  server.reset();  // its connection goes with it
  ASSERT_TRUE(m_box.WaitForBoxes(1));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (m_link.IsOpen() && std::chrono::steady_clock::now() < end) m_loop.WaitMessage();
  EXPECT_FALSE(m_link.IsOpen());
  EXPECT_TRUE(m_link.LineLost());
  const std::string text = m_box.Texts().front();
  EXPECT_EQ(text.rfind("ATTENTION:  Error 6 (COM5)", 0), 0U) << text;
  EXPECT_NE(text.find("server is switched on"), std::string::npos) << text;
  EXPECT_EQ(text.find("cable"), std::string::npos) << text;
  m_link.Close();
  EXPECT_EQ(m_box.Texts().size(), 1U);
}

// A device that sends in bursts, each in small writes, while the window
// takes every message as it comes: one message at a time, and none lost,
// or the window would stop taking bytes. Each burst waits until the window
// has taken the one before, so the ring never overruns.
TEST_F(LinkTest, BurstsAreAnnouncedOneMessageAtATimeWithoutLosingAWakeUp) {
  StartSettled();
  constexpr std::size_t BURST = 600;
  constexpr std::size_t PIECE = 50;
  constexpr int BURSTS = 200;
  std::atomic<std::size_t> nTaken = 0;
  std::atomic<bool> bStalled = false;
  std::thread device([&] {
    for (int i = 0; i < BURSTS && !bStalled; ++i) {
      const std::vector<std::uint8_t> burst = Pattern(BURST, static_cast<unsigned>(i));
      for (std::size_t at = 0; at < BURST; at += PIECE) m_pty.Send({burst.begin() + at, burst.begin() + at + PIECE});
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (nTaken < BURST * (i + 1) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      bStalled = nTaken < BURST * (i + 1);
    }
  });
  std::size_t nMostQueued = 0;
  while (nTaken < BURST * BURSTS && !bStalled) {
    m_loop.WaitMessage();
    std::size_t nQueued = 0;
    Message msg;
    while (m_loop.PeekMessage(msg)) {
      if (msg.nMsg != WM_SERIAL_RX) continue;
      ++nQueued;
      std::uint8_t byte = 0;
      while (m_link.ReadByte(byte)) ++nTaken;
    }
    nMostQueued = std::max(nMostQueued, nQueued);
  }
  device.join();
  EXPECT_FALSE(bStalled) << "a wake-up was lost after " << nTaken << " bytes";
  EXPECT_EQ(nTaken, BURST * BURSTS);
  EXPECT_LE(nMostQueued, 1U);
}

// The link over a network port: the speed switch after identification sets
// the new speed on the same connection, and a server that cannot be
// reached is the box for a port that does not open, with what to check.
TEST_F(LinkTest, ANetworkPortTakesANewSpeedOnItsConnectionAndSaysWhenItCannotConnect) {
  loopback::CServer server(loopback::Answer::Accept);
  ASSERT_TRUE(server.Listening());
  m_com.MapAddress(8, "rfc2217://127.0.0.1:" + std::to_string(server.Port()));
  m_link.SetSleeper([](int) {});
  auto baudsSeen = [](const loopback::Record& record) {
    std::vector<std::uint32_t> bauds;
    for (const loopback::Bytes& payload : record.comPort) {
      ComPortReceived received;
      if (ParseComPort(payload.data(), payload.size(), received) && received.command == ComPortCommand::SetBaudrate) {
        bauds.push_back(received.nValue);
      }
    }
    return bauds;
  };
  ASSERT_TRUE(m_link.Open(&m_loop, 8, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  EXPECT_FALSE(m_link.IsLinePaced());
  ASSERT_TRUE(m_link.Open(&m_loop, 8, 57600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  const loopback::Record record = server.WaitFor([&](const loopback::Record& r) { return baudsSeen(r).size() >= 2; });
  EXPECT_EQ(baudsSeen(record), (std::vector<std::uint32_t>{9600, 57600}));
  EXPECT_EQ(record.nConnections, 1);
  EXPECT_TRUE(m_box.Texts().empty());
  m_link.Close();

  // Nobody listens there any more.
  int nFreePort = 0;
  {
    CNetSocket probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0, 1).Ok());
    nFreePort = probe.LocalPort();
  }
  m_com.MapAddress(9, "tcp://127.0.0.1:" + std::to_string(nFreePort));
  EXPECT_FALSE(m_link.Open(&m_loop, 9, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  const std::vector<std::string> texts = m_box.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("ATTENTION:  Error 11 (COM9)\n\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("refused"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("server cannot be reached"), std::string::npos) << texts[0];
}
