// Answers owed: a slow or doubling device must never get a stale answer taken
// for a newer block, and a clean line must cost nothing.
#include <set>
#include <string>

#include "LineFixture.h"

namespace {

constexpr int kBlocks = 6;

class AnswerOwedTest : public LineFixture {
 protected:
  static BinaryPacket Block(int k) {
    BinaryPacket packet = PKT_BLOCK;
    packet.data[5] = static_cast<std::uint8_t>(k);
    std::fill(packet.data.begin() + 6, packet.data.begin() + 136, std::uint8_t{0x11});
    packet.nLength = 136;
    return packet;
  }
  static int BlockOf(const Bytes& frame) { return frame[6]; }  // FD and five header bytes before it

  // A device that writes every sending it does not drop and answers it
  // nDelayMs later; doubled sendings are answered twice, 10 ms apart.
  void Device(std::int64_t nDelayMs, std::set<int> dropSendings = {}, std::set<int> doubleSendings = {}) {
    AnswerEach(nDelayMs, [this, nDelayMs, dropSendings, doubleSendings](int i, const Bytes& frame) {
      if (dropSendings.count(i)) return Bytes{};
      flash.insert(BlockOf(frame));
      if (doubleSendings.count(i)) ArriveAt(loop.NowMs() + nDelayMs + 10, BinaryAck(CMD_BLOCK));
      return BinaryAck(CMD_BLOCK);
    });
  }

  // The record loop of programming and its final pause; true for success.
  bool Program() {
    for (int k = 0; k < kBlocks; ++k) {
      dlg.WaitPumping(FALSE, 100);
      if (dlg.BinaryRequest(Block(k)) != 0) return false;
    }
    dlg.m_nWaitTicks = 0;
    dlg.WaitWhile(TRUE, [&] { return dlg.m_nWaitTicks < 7; });
    return !dlg.m_bStrayAnswer;
  }

  bool FlashComplete() const { return flash.size() == kBlocks; }

  std::set<int> flash;
};

TEST_F(AnswerOwedTest, CleanLineCostsNothing) {
  Device(200);  // a block takes 146 ms on the line at 9600 bit/s
  EXPECT_TRUE(Program());
  EXPECT_TRUE(FlashComplete());
  // One sending per block, each as soon as the previous answer came.
  const std::vector<std::int64_t> times = {0, 200, 400, 600, 800, 1000};
  EXPECT_EQ(sendTimes, times);
}

TEST_F(AnswerOwedTest, AnswersJustSlowerThanTheResendInterval) {
  Device(1100);  // every block goes out twice
  const bool bSuccess = Program();
  EXPECT_TRUE(bSuccess);  // the debts let every block be answered by its own answer
  EXPECT_TRUE(FlashComplete());
  // Each answer to a second sending paid its debt: the next block was sent
  // again rather than taken as answered.
  EXPECT_GE(sendTimes.size(), 2u * kBlocks);
}

// The second answer comes 10 ms after the first, when block 3 has just gone
// out: sooner than block 3 takes on the line at either speed, but within one
// timer period, so the time must be told finer than the timer's.
class DoubledAnswerTest : public AnswerOwedTest, public ::testing::WithParamInterface<int> {};

TEST_P(DoubledAnswerTest, DoubledAnswerThenDroppedBlockIsNoSuccess) {
  dlg.m_nBaudIndex = GetParam();
  // Block 2's answer comes twice; block 3's first sending is damaged.
  Device(200, {3}, {2});
  const bool bSuccess = Program();
  EXPECT_FALSE(bSuccess && !FlashComplete());
  EXPECT_TRUE(dlg.m_bStrayAnswer);  // the early second answer is evidence
}

INSTANTIATE_TEST_SUITE_P(Speeds, DoubledAnswerTest, ::testing::Values(2, 6),  // 9600 and 38400 bit/s
                         [](const ::testing::TestParamInfo<int>& speed) {
                           return speed.param == 2 ? std::string("At9600") : std::string("At38400");
                         });

// Two answers that arrive before the exchange looks, for one sending: one
// of them answers nothing that was asked.
TEST_F(AnswerOwedTest, TwoAnswersToOneSendingAreEvidence) {
  AnswerEach(200, [this](int, const Bytes& frame) {
    flash.insert(BlockOf(frame));
    Bytes both = BinaryAck(CMD_BLOCK);
    const Bytes again = BinaryAck(CMD_BLOCK);
    both.insert(both.end(), again.begin(), again.end());
    return both;
  });
  EXPECT_FALSE(Program());
  EXPECT_TRUE(dlg.m_bStrayAnswer);
}

TEST_F(AnswerOwedTest, AnAnswerNobodyAskedForIsEvidence) {
  Device(200);
  ASSERT_EQ(dlg.BinaryRequest(Block(0)), 0);
  ArriveAt(loop.NowMs() + 500, BinaryAck(CMD_BLOCK));  // in the final pause
  dlg.m_nWaitTicks = 0;
  dlg.WaitWhile(TRUE, [&] { return dlg.m_nWaitTicks < 7; });
  EXPECT_TRUE(dlg.m_bStrayAnswer);
  EXPECT_EQ(dlg.m_nReply, 0);

  dlg.m_nPhase = 2;  // the next programming run starts with a clean account
  EXPECT_TRUE(dlg.WaitIdle());
  EXPECT_FALSE(dlg.m_bStrayAnswer);
}

class TextAnswerOwedTest : public TextLineFixture {};

TEST_F(TextAnswerOwedTest, SlowRecordAnswersAreNotTakenForTheNextRecord) {
  // "06" 1600 ms after each sending, just above the 6-tick resend; record 1
  // is damaged on its first sending.
  std::set<std::string> written;
  AnswerEach(1600, [&](int i, const Bytes& frame) {
    if (i == 2) return Bytes{};
    written.insert(std::string(frame.begin() + 3, frame.end() - 2));
    return TextReply("0006");
  });
  const char* records[] = {".10000000", ".10001000", ".10002000"};
  bool bSuccess = true;
  for (const char* record : records) bSuccess = bSuccess && dlg.TextRequest(record) == 0;
  dlg.m_nWaitTicks = 0;
  dlg.WaitWhile(TRUE, [&] { return dlg.m_nWaitTicks < 7; });
  bSuccess = bSuccess && !dlg.m_bStrayAnswer;
  EXPECT_FALSE(bSuccess && written.size() != 3);
  EXPECT_TRUE(bSuccess);
  EXPECT_EQ(written.size(), 3u);
}

}  // namespace
