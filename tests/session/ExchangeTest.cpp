// The exchanges in virtual time: when each request goes out, when each ends,
// and how answers are judged.
#include <string>

#include "LineFixture.h"

namespace {

constexpr int R_NAK = 44006;
constexpr int R_NO_CONNECTION = 44007;
constexpr int R_NO_ANSWER = 44008;
constexpr int R_ABORTED = 44022;

std::vector<std::int64_t> Every(int nStep, int nEnd) {
  std::vector<std::int64_t> ticks;
  for (int t = 0; t < nEnd; t += nStep) ticks.push_back(t);
  return ticks;
}

struct SilentCase {
  const char* name;
  bool bBinary;
  int nTimeoutFactor;
  int nDevType;
  std::function<int(CUpdateDlg&)> run;
  std::vector<std::int64_t> sendTicks;
  std::int64_t nEndTick;
};

TEST(ExchangeSchedule, SilentDeviceSendsOnScheduleAndTimesOut) {
  // Nothing goes out on the tick that ends the time-out (96, 12 and 48 are
  // multiples of the resend interval).
  const SilentCase cases[] = {
      {"TextRequest", false, 1, 0, [](CUpdateDlg& d) { return d.TextRequest("L"); }, Every(6, 32), 32},
      {"TextRequest, factor 3", false, 3, 0, [](CUpdateDlg& d) { return d.TextRequest("L"); }, Every(6, 96), 96},
      {"TextRequest, slow device", false, 1, 1, [](CUpdateDlg& d) { return d.TextRequest("L"); }, Every(6, 100), 100},
      {"TextCommand 23", false, 1, 0, [](CUpdateDlg& d) { return d.TextCommand("L", 23); }, Every(5, 23), 23},
      {"TextCommand 12", false, 1, 0, [](CUpdateDlg& d) { return d.TextCommand("L", 12); }, Every(3, 12), 12},
      {"BinaryRequest", true, 1, 0, [](CUpdateDlg& d) { return d.BinaryRequest(PKT_HELLO); }, Every(4, 48), 48},
      // The binary family's time-out is one, whatever the factor and the device type say.
      {"BinaryRequest, factor 3", true, 3, 0, [](CUpdateDlg& d) { return d.BinaryRequest(PKT_HELLO); }, Every(4, 48),
       48},
      {"BinaryRequest, slow device", true, 1, 1, [](CUpdateDlg& d) { return d.BinaryRequest(PKT_HELLO); }, Every(4, 48),
       48},
  };
  for (const SilentCase& c : cases) {
    LineRun run(c.bBinary ? BINARY_TEST_IMAGE : TEXT_TEST_IMAGE);
    run.dlg.m_nTimeoutFactor = c.nTimeoutFactor;
    run.dlg.m_nDevType = c.nDevType;
    EXPECT_EQ(c.run(run.dlg), R_NO_ANSWER) << c.name;
    EXPECT_EQ(run.SendTicks(), c.sendTicks) << c.name;
    EXPECT_EQ(run.loop.NowMs(), c.nEndTick * TICK_MS) << c.name;
  }
}

TEST(ExchangeSchedule, ClosedLinkEndsEveryExchangeAtOnce) {
  const std::function<int(CUpdateDlg&)> exchanges[] = {
      [](CUpdateDlg& d) { return d.TextRequest("L"); },
      [](CUpdateDlg& d) { return d.TextCommand("L", 23); },
      [](CUpdateDlg& d) { return d.BinaryRequest(PKT_HELLO); },
      [](CUpdateDlg& d) { return d.SpeedRequest(3); },
  };
  for (const auto& exchange : exchanges) {
    LineRun run;
    run.link.bOpen = FALSE;
    run.dlg.m_nReply = 2;
    EXPECT_EQ(exchange(run.dlg), R_NO_CONNECTION);
    EXPECT_TRUE(run.link.writes.empty());
    EXPECT_EQ(run.dlg.m_nReply, 0);
    EXPECT_EQ(run.loop.NowMs(), 0);
  }
}

class TextExchangeTest : public TextLineFixture {};

TEST_F(TextExchangeTest, AnswersAreJudgedByCharactersTwoAndThree) {
  struct Case {
    std::string reply;
    int nResult;
    std::size_t nSends;
  };
  const Case cases[] = {
      {"0006", 0, 1},       {"AB06xyz", 0, 1},  {"0015", R_NAK, 6},  // five NAKs are answered by sending again
      {"0007", R_ERROR, 1}, {"06", R_ERROR, 1}, {"", R_ERROR, 1},    // too short to hold a code
  };
  for (const Case& c : cases) {
    sendTimes.clear();
    AnswerEach(100, [&](int, const Bytes&) { return TextReply(c.reply); });
    EXPECT_EQ(dlg.TextRequest(":00000001"), c.nResult) << c.reply;
    EXPECT_EQ(sendTimes.size(), c.nSends) << c.reply;
  }
}

TEST_F(TextExchangeTest, NakSendsAgainTwoTicksLaterAndRestartsTheTimeOut) {
  // NAK to the first two sendings, then silence.
  AnswerEach(100, [](int i, const Bytes&) { return i < 2 ? TextReply("0015") : Bytes{}; });
  EXPECT_EQ(dlg.TextRequest("L"), R_NO_ANSWER);
  ASSERT_GE(sendTimes.size(), 3u);
  EXPECT_EQ(sendTimes[1], 2 * TICK_MS);
  EXPECT_EQ(sendTimes[2], 4 * TICK_MS);
  EXPECT_EQ(loop.NowMs(), 34 * TICK_MS);  // the time-out restarted at the second NAK, at 600 ms
}

TEST_F(TextExchangeTest, AnswerWakesTheExchangeAtOnce) {
  ArriveAt(330, TextReply("0006"));
  EXPECT_EQ(dlg.TextRequest("L"), 0);
  EXPECT_EQ(loop.NowMs(), 330);
  EXPECT_EQ(link.writes.front(), TextFrameOf(STX, "L"));
}

TEST_F(TextExchangeTest, AbortEndsTextRequestEvenWithTheLinkClosed) {
  loop.ScheduleAt(700, [&] {
    g_bAbort = TRUE;
    link.bOpen = FALSE;
  });
  EXPECT_EQ(dlg.TextRequest("L"), R_ABORTED);
  EXPECT_EQ(loop.NowMs(), 700);
}

TEST_F(TextExchangeTest, AbortLeavesTextCommandRunning) {
  g_bAbort = TRUE;
  EXPECT_EQ(dlg.TextCommand("L", 12), R_NO_ANSWER);
  EXPECT_EQ(loop.NowMs(), 12 * TICK_MS);
}

TEST_F(TextExchangeTest, LinkClosingOrSessionEndingWhileWaiting) {
  loop.ScheduleAt(700, [&] { link.bOpen = FALSE; });
  EXPECT_EQ(dlg.TextRequest("L"), R_NO_CONNECTION);
  link.bOpen = TRUE;
  loop.ScheduleAt(1700, [&] { dlg.m_nPhase = 0; });
  EXPECT_EQ(dlg.TextCommand("L", 23), R_NO_CONNECTION);
  EXPECT_EQ(loop.NowMs(), 1700);
}

TEST_F(TextExchangeTest, TextCommandTakesAnyGoodReply) {
  link.rx = {0x55, 0x55};  // stale bytes are purged first
  ArriveAt(2 * TICK_MS, TextReply("00ABCD"));
  EXPECT_EQ(dlg.TextCommand(":02000021FFFF", 100), 0);
  EXPECT_EQ(dlg.m_strReply, "00ABCD");
  EXPECT_EQ(dlg.m_nWaitTicks, 0);
}

TEST_F(TextExchangeTest, SpeedRequestSendsNAndTheNumber) {
  AnswerEach(10, [](int, const Bytes&) { return TextReply("0006"); });
  EXPECT_EQ(dlg.SpeedRequest(3), 0);
  EXPECT_EQ(link.writes, std::vector<Bytes>{TextFrameOf(STX, "N3")});
}

TEST_F(TextExchangeTest, WaitIdleLetsAReceptionEndFirst) {
  Arrive({SOH, 'A', 'A', '0'});
  loop.PostMessage(Message{WM_SERIAL_RX, 0, static_cast<LPARAM>(Port())});
  dlg.PumpMessages(TRUE);
  ASSERT_EQ(dlg.m_nReply, 1);
  ArriveAt(400, {'0', '0', '6', 0x86, ETX});
  EXPECT_TRUE(dlg.WaitIdle());
  EXPECT_EQ(loop.NowMs(), 400);
  EXPECT_EQ(dlg.m_nReply, 0);
  EXPECT_EQ(dlg.m_strReply, "0006");
}

class BinaryExchangeTest : public LineFixture {};

TEST_F(BinaryExchangeTest, AnswersAreJudgedByEchoAndStatus) {
  struct Case {
    std::uint8_t nCmd;
    Bytes reply;
    int nResult;
  };
  const Case cases[] = {
      {0x0D, BinaryAck(0x0D, 0), 0},
      {0x0D, BinaryAck(0x0D, 1), R_NAK},
      {0x0D, BinaryAck(0x0D, 2), R_ERROR},
      {0x0D, BinaryAck(0x0E, 0), R_ERROR},  // another command echoed
      {0x07, BinaryAck(0x07, 1), 0},        // a greeting counts whatever its status
      {0x07, BinaryFrameOf(BF_REPLY, {0x01, 0x02, 0x07, 0x00, 0x00}), R_ERROR},  // not 6 bytes
  };
  for (const Case& c : cases) {
    BinaryPacket request = PKT_BLOCK;
    request.data[BP_REQ_CMD] = c.nCmd;
    sendTimes.clear();
    AnswerEach(100, [&](int, const Bytes&) { return c.reply; });
    EXPECT_EQ(dlg.BinaryRequest(request), c.nResult) << int(c.nCmd) << " " << int(c.reply[3]) << int(c.reply[4]);
    EXPECT_EQ(sendTimes.size(), 1u);
  }
}

// While programming, an echoed greeting or information request is a leftover
// of the handshake or of a barrier: set aside, not taken for the block's
// answer, which comes after it.
TEST(BinaryExchangeLeftovers, EchoedGreetingOrInformationIsSetAside) {
  for (const std::uint8_t nLeftover : {CMD_HELLO, CMD_INFO}) {
    LineRun run;
    run.AnswerEach(100, [&](int, const Bytes&) {
      Bytes both = BinaryAck(nLeftover);
      const Bytes ack = BinaryAck(CMD_BLOCK, 1);
      both.insert(both.end(), ack.begin(), ack.end());
      return both;
    });
    EXPECT_EQ(run.dlg.BinaryRequest(PKT_BLOCK), R_NAK) << int(nLeftover);
    EXPECT_EQ(run.dlg.m_answers.UnplacedSeen(), 0);
  }
}

// The window's thread stalls inside Write after the frame was handed over
// (a full transmit ring pumps messages there) and the answer is already
// there when Write returns: on a paced line it is on time, since the clock
// was read before the frame went to the link.
TEST(ExchangeTiming, StallInsideWriteDoesNotMakeAPromptAnswerEarly) {
  LineRun run(TEXT_TEST_IMAGE);
  run.dlg.m_nBaudIndex = 6;  // 38400 bit/s: a record takes 13 ms on the line
  run.link.bPaced = TRUE;
  run.dlg.m_answers.OpenAccount(true, run.dlg.CharacterUs());
  run.link.duringWrite = [&] { run.loop.WaitMessage(); };  // until the next timer message, 50 ms on
  run.AnswerEach(0, [](int, const Bytes&) { return TextReply("0006"); });
  const std::string record = ".10020000" + std::string(36, '0');
  EXPECT_EQ(run.dlg.TextRequest(record.c_str()), 0);
  EXPECT_EQ(run.sendTimes.size(), 1u);
  EXPECT_EQ(run.dlg.m_answers.UnplacedSeen() + run.dlg.m_answers.CopiesSeen(), 0);
}

// The reply completes in the same pass as the tick that calls for a resend:
// it is judged, not forgotten by the resending.
TEST_F(BinaryExchangeTest, ReplyCompleteAtTheResendTickIsJudged) {
  ArriveAt(4 * TICK_MS, BinaryAck(CMD_BLOCK));
  EXPECT_EQ(dlg.BinaryRequest(PKT_BLOCK), 0);
  EXPECT_EQ(SendTicks(), std::vector<std::int64_t>{0});
}

TEST_F(BinaryExchangeTest, AbortLeavesBinaryRequestRunning) {
  g_bAbort = TRUE;
  loop.ScheduleAt(2600, [&] { dlg.m_nPhase = 0; });
  EXPECT_EQ(dlg.BinaryRequest(PKT_HELLO), R_NO_CONNECTION);
  EXPECT_EQ(loop.NowMs(), 2600);
  EXPECT_EQ(SendTicks(), (std::vector<std::int64_t>{0, 4, 8}));
}

TEST_F(BinaryExchangeTest, QuitEndsAWaitingExchange) {
  loop.ScheduleAt(600, [&] { loop.PostMessage(Message{WM_QUIT, 0, 0}); });
  EXPECT_EQ(dlg.BinaryRequest(PKT_HELLO), R_NO_CONNECTION);
  EXPECT_EQ(loop.NowMs(), 600);
}

}  // namespace
