// The receive dispatcher and both parser steps with their session rules.
#include <string>

#include "LineFixture.h"

namespace {

// Connecting: no exchange waits, so the answer book stays out of the way.
class ReceiveTest : public TextLineFixture {
 protected:
  ReceiveTest() { dlg.m_nPhase = 1; }
  // Bytes arrive and their message is handled at once.
  void Receive(const Bytes& bytes) {
    Arrive(bytes);
    dlg.PumpMessages(TRUE);
  }
  void RxMessage(int nPort) {
    loop.PostMessage(Message{WM_SERIAL_RX, 0, static_cast<LPARAM>(nPort)});
    dlg.PumpMessages(TRUE);
  }
};

const Bytes REPLY_0006 = {SOH, 'A', 'A', '0', '0', '0', '6', 0x86, ETX};

TEST_F(ReceiveTest, ATextReplyInPieces) {
  Receive({SOH, 'A', 'A'});
  EXPECT_EQ(dlg.m_nReply, 1);
  Receive({'0', '0', '0', '6'});
  Receive({0x86, ETX});
  EXPECT_EQ(dlg.m_nReply, 2);
  EXPECT_EQ(dlg.m_strReply, "0006");
}

TEST_F(ReceiveTest, AnotherPortsMessageLeavesTheBytesForTheNextOne) {
  link.rx.assign(REPLY_0006.begin(), REPLY_0006.begin() + 4);
  RxMessage(Port() + 1);
  EXPECT_EQ(link.rx.size(), 4u);
  EXPECT_EQ(dlg.m_nReply, 0);
  Receive(Bytes(REPLY_0006.begin() + 4, REPLY_0006.end()));
  EXPECT_TRUE(link.rx.empty());
  EXPECT_EQ(dlg.m_nReply, 2);
}

TEST_F(ReceiveTest, NoPortSelectedIgnoresEveryMessage) {
  dlg.m_nPortIndex = -1;
  Receive(REPLY_0006);
  EXPECT_EQ(link.rx.size(), REPLY_0006.size());
  EXPECT_EQ(dlg.m_nReply, 0);
}

TEST_F(ReceiveTest, NestedMessageReadsNothingAndTheRunningOneReadsAll) {
  // The first byte's handling makes a message arrive nested, as a pump
  // below the handler would; the nested entry must leave the ring alone.
  link.rx.assign(REPLY_0006.begin(), REPLY_0006.end());
  g_bRxBusy = TRUE;
  RxMessage(Port());
  EXPECT_EQ(link.rx.size(), REPLY_0006.size());
  g_bRxBusy = FALSE;
  RxMessage(Port());
  EXPECT_TRUE(link.rx.empty());
  EXPECT_EQ(dlg.m_nReply, 2);
  EXPECT_FALSE(g_bRxBusy);
}

TEST_F(ReceiveTest, TwoRepliesInOneBurstLeaveTheSecond) {
  Bytes burst = TextReply("0006");
  const Bytes second = TextReply("0015");
  burst.insert(burst.end(), second.begin(), second.end());
  Receive(burst);
  EXPECT_EQ(dlg.m_nReply, 2);
  EXPECT_EQ(dlg.m_strReply, "0015");
}

TEST_F(ReceiveTest, FourTickRule) {
  struct Case {
    const char* name;
    int nTicksBeforeLastPiece;
    Bytes last;
    int nReply;
  };
  const Case cases[] = {
      {"ETX after 4 ticks counts", 4, {0x86, ETX}, 2},
      {"ETX after 5 ticks is dropped", 5, {0x86, ETX}, 0},
      {"text byte after 5 ticks resets", 5, {'6'}, 0},
  };
  for (const Case& c : cases) {
    Receive({SOH, 'A', 'A', '0', '0', '0'});
    if (c.last.size() == 2) Receive({'6'});
    dlg.m_nRxTicks = c.nTicksBeforeLastPiece;
    Receive(c.last);
    EXPECT_EQ(dlg.m_nReply, c.nReply) << c.name;
    EXPECT_EQ(dlg.m_nRxState, 0) << c.name;
  }
  // The late frame's text was still copied.
  EXPECT_EQ(dlg.m_strReply, "0006");
}

TEST_F(ReceiveTest, IdleConnectionTakesEveryFrameAsSignOfLife) {
  dlg.m_nPhase = 2;
  const Bytes frames[] = {REPLY_0006, {SOH, 'A', 'A', '0', 0x99, ETX}};  // good and bad check
  for (const Bytes& frame : frames) {
    dlg.m_nWaitTicks = 9;
    Receive(frame);
    EXPECT_EQ(dlg.m_nReply, 0);
    EXPECT_EQ(dlg.m_nWaitTicks, 0);
  }
}

struct SingleByteCase {
  const char* name;
  bool bBinary;
  BOOL bBrenzel;
  BOOL bLumatra;
  int nPhase;
  Bytes bytes;
  int nReply;
  std::string strReply;  // before: "old"
};

TEST(SingleByteAnswers, OnlyWhereTheyBelong) {
  const SingleByteCase cases[] = {
      {"NAK while connecting", false, FALSE, FALSE, 1, {NAK}, 3, "old"},
      {"NAK while programming", false, FALSE, FALSE, 3, {NAK}, 0, "old"},
      {"ACK without brenzel", false, FALSE, FALSE, 1, {ACK}, 0, "old"},
      {"brenzel ACK", false, TRUE, FALSE, 1, {ACK}, 3, "\x06"},
      {"brenzel FE", false, TRUE, FALSE, 1, {0xFE}, 3, "\xFE"},
      {"brenzel ACK then NAK", false, TRUE, FALSE, 1, {ACK, NAK}, 3, "\x06"},
      {"brenzel ACK while idle", false, TRUE, FALSE, 2, {ACK}, 0, "old"},
      {"lumatra ACK while programming", true, FALSE, TRUE, 3, {ACK}, 3, "\x06"},
      {"ACK without lumatra", true, FALSE, FALSE, 1, {ACK}, 0, "old"},
      {"lumatra ACK inside a frame", true, FALSE, TRUE, 1, {0xFB, ACK}, 1, "old"},
      {"binary NAK", true, FALSE, TRUE, 1, {NAK}, 0, "old"},
  };
  for (const SingleByteCase& c : cases) {
    LineRun run(c.bBinary ? BINARY_TEST_IMAGE : TEXT_TEST_IMAGE);
    run.dlg.m_bBrenzel = c.bBrenzel;
    run.dlg.m_bLumatra = c.bLumatra;
    run.dlg.m_nPhase = c.nPhase;
    run.dlg.m_strReply = "old";
    run.Arrive(c.bytes);
    run.dlg.PumpMessages(TRUE);
    EXPECT_EQ(run.dlg.m_nReply, c.nReply) << c.name;
    EXPECT_EQ(run.dlg.m_strReply, c.strReply) << c.name;
  }
}

class BinaryReceiveTest : public LineFixture {
 protected:
  BinaryReceiveTest() { dlg.m_nPhase = 1; }
  void Receive(const Bytes& bytes) {
    Arrive(bytes);
    dlg.PumpMessages(TRUE);
  }
};

TEST_F(BinaryReceiveTest, AReplySplitBetweenEscapeAndCode) {
  const Bytes reply = {0xFB, 0x7F, 0x00, 0x07, 0x00, 0xF8, 0x03, 0x7D, 0xFE};
  Receive(Bytes(reply.begin(), reply.begin() + 6));
  EXPECT_EQ(dlg.m_nReply, 1);
  Receive(Bytes(reply.begin() + 6, reply.end()));
  ASSERT_EQ(dlg.m_nReply, 2);
  EXPECT_EQ(dlg.m_binReply.nLength, 6);
  EXPECT_EQ(dlg.m_binReply.data[4], 0xFE);
}

TEST_F(BinaryReceiveTest, AReplyNobodyTookStaysUntilTheNextExchange) {
  dlg.m_nPhase = 1;
  Receive(BinaryAck(0x07));
  EXPECT_EQ(dlg.m_nReply, 2);
  EXPECT_EQ(dlg.m_binReply.nLength, 6);
  EXPECT_TRUE(dlg.WaitIdle());
  EXPECT_EQ(dlg.m_nReply, 0);
  EXPECT_EQ(dlg.m_binReply.nLength, 6);  // the content stays readable
  dlg.SendBinary(PKT_INFO, BF_REQUEST);
  EXPECT_EQ(dlg.m_binReply.nLength, 0);
}

TEST_F(BinaryReceiveTest, BadFramesLeaveNothingWaiting) {
  const Bytes frames[] = {
      {0xFB, 0x01, 0x02, 0x07, 0x01, 0x41, 0x3C, 0xFE},        // bad CRC
      {0xFB, 0x01, 0xF8, 0x04, 0x07, 0x00, 0x41, 0x3C, 0xFE},  // bad escape code
      {0xFB, 0x01, 0xFD, 0x02, 0x07, 0x00, 0x41, 0x3C, 0xFE},  // request start inside
  };
  for (const Bytes& frame : frames) {
    Receive(frame);
    EXPECT_EQ(dlg.m_nReply, 0);
    EXPECT_EQ(dlg.m_nRxState, 0);
  }
}

}  // namespace
