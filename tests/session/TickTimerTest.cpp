// The tick timer: its divider, its counters, the keep-alive of a connected
// device and the dropping of a stalled reply frame.
#include <vector>

#include "SessionFixture.h"

namespace {

class TickTimerTest : public SessionFixture {
 protected:
  explicit TickTimerTest(const FirmwareImage& image = BINARY_TEST_IMAGE) : SessionFixture(image) {}
};

TEST_F(TickTimerTest, FifthTimerMessageIsTheFirstTickAndTheTenthTheSecond) {
  std::vector<int> waitTicks;
  for (int i = 0; i < 10; ++i) {
    dlg.OnTimer(IDT_TICK);
    waitTicks.push_back(dlg.m_nWaitTicks);
  }
  EXPECT_EQ(waitTicks, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(dlg.m_nPollTicks, 10);
  EXPECT_EQ(dlg.m_nRxTicks, 2);
  EXPECT_EQ(dlg.m_nSendTicks, 2);
  EXPECT_EQ(dlg.m_nAliveTicks, 2);
}

TEST_F(TickTimerTest, OtherTimersAndNestedTimerMessagesChangeNothing) {
  for (int i = 0; i < 10; ++i) dlg.OnTimer(IDT_TICK + 1);
  g_bInTimer = TRUE;  // as inside a send that pumps messages
  for (int i = 0; i < 10; ++i) dlg.OnTimer(IDT_TICK);
  g_bInTimer = FALSE;
  EXPECT_EQ(dlg.m_nPollTicks, 0);
  EXPECT_EQ(dlg.m_nWaitTicks, 0);
  EXPECT_EQ(g_nTickDivider, 0);
}

TEST_F(TickTimerTest, IdleWindowOnlyCounts) {
  link.bOpen = TRUE;
  dlg.m_nReply = 1;
  Ticks(30);
  EXPECT_EQ(dlg.m_nWaitTicks, 30);
  EXPECT_TRUE(link.writes.empty());
  EXPECT_EQ(dlg.m_nReply, 1);  // no half-frame rule while idle
  EXPECT_FALSE(g_bAbort);
}

// Ticks (by the m_nWaitTicks they bring) on which a connected device with no
// reply gets a keep-alive request.
struct KeepAliveCase {
  BOOL bBinary;
  int nFirstSend;
};

class KeepAliveTest : public TickTimerTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAliveTest, SendsFromTheThresholdAndGivesUpAfterTwentyTicks) {
  link.bOpen = TRUE;
  dlg.m_bBinary = GetParam().bBinary;
  dlg.m_nPhase = 2;
  std::vector<int> sentAt;
  for (int tick = 1; tick <= 21; ++tick) {
    const std::size_t nBefore = link.writes.size();
    Ticks(1);
    if (link.writes.size() != nBefore) sentAt.push_back(dlg.m_nWaitTicks);
    if (tick <= 20) {
      EXPECT_EQ(dlg.m_nPhase, 2) << "tick " << tick;
    }
  }
  std::vector<int> expected;
  for (int n = GetParam().nFirstSend; n <= 20; ++n) expected.push_back(n);
  EXPECT_EQ(sentAt, expected);
  EXPECT_EQ(dlg.m_nPhase, 1);
  EXPECT_TRUE(g_bAbort);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, KeepAliveTest,
                         ::testing::Values(KeepAliveCase{TRUE, 3}, KeepAliveCase{FALSE, 11}));

TEST_F(TickTimerTest, KeepAliveCarriesTheJspBytesOnlyWithTheOption) {
  link.bOpen = TRUE;
  dlg.m_jspBytes = {0x0A, 0x0B, 0x0C, 0x0D};
  dlg.m_bJsp = TRUE;
  dlg.OnInitDialog();
  dlg.m_nPhase = 2;
  Ticks(3);
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0],
            (std::vector<std::uint8_t>{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x95, 0xE8, 0xFE}));

  dlg.m_bJsp = FALSE;
  Ticks(1);
  ASSERT_EQ(link.writes.size(), 2u);
  EXPECT_EQ(link.writes[1], (std::vector<std::uint8_t>{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x5B, 0xEA, 0xFE}));
}

TEST_F(TickTimerTest, CompleteReplyOnAKeepAliveTickRestartsTheCount) {
  link.bOpen = TRUE;
  dlg.m_bBinary = TRUE;
  dlg.m_nPhase = 2;
  Ticks(2);
  dlg.m_nReply = 2;
  Ticks(1);
  EXPECT_EQ(dlg.m_nReply, 0);
  EXPECT_EQ(dlg.m_nWaitTicks, 0);
  EXPECT_TRUE(link.writes.empty());
}

TEST_F(TickTimerTest, FrameUnderWayOnAKeepAliveTickIsLeftAlone) {
  link.bOpen = TRUE;
  dlg.m_bBinary = TRUE;
  dlg.m_nPhase = 2;
  dlg.m_nReply = 1;
  Ticks(10);
  EXPECT_EQ(dlg.m_nReply, 1);
  EXPECT_TRUE(link.writes.empty());
}

class HalfFrameTest : public TickTimerTest, public ::testing::WithParamInterface<int> {};

TEST_P(HalfFrameTest, StalledFrameIsDroppedOnTheEighthTick) {
  dlg.m_nPhase = GetParam();
  dlg.m_nReply = 1;
  dlg.m_nRxState = 2;
  Ticks(7);
  EXPECT_EQ(dlg.m_nReply, 1);
  Ticks(1);
  EXPECT_EQ(dlg.m_nRxTicks, 8);
  EXPECT_EQ(dlg.m_nReply, 0);
  EXPECT_EQ(dlg.m_nRxState, 0);
}

INSTANTIATE_TEST_SUITE_P(ConnectingAndProgramming, HalfFrameTest, ::testing::Values(1, 3));

}  // namespace
