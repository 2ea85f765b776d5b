// Answers while programming: an exchange answered after more than one
// sending sends a barrier (a hello) before the next request and sets aside
// every answer before the barrier's; a clean line costs nothing, a doubled
// answer is ridden out, and an exchange whose answer may have been a copy is
// run again after a barrier. A scripted device answers in virtual time, one
// frame at a time and in order.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "LineFixture.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

constexpr int BLOCKS = 6;

class SettleTest : public LineFixture {
 protected:
  static BinaryPacket Block(int k) {
    BinaryPacket packet = PKT_BLOCK;
    packet.data[5] = static_cast<std::uint8_t>(k);
    std::fill(packet.data.begin() + 6, packet.data.begin() + 136, std::uint8_t{0x11});
    packet.nLength = 136;
    return packet;
  }
  static int BlockOf(const Bytes& frame) { return frame[6]; }  // FD and five header bytes before it

  // A device that answers each sending it hears nAnswerMs after it was sent,
  // one answer at a time (an answer waits for the one before it). Block
  // sendings (counted from 0) in dropIn never reach it; answers to those in
  // dropOut are lost on the way back; lateMs delays the answer to a sending;
  // doubled sendings are answered twice, back to back. Hellos (the barrier)
  // are answered in turn, unless the device does not answer them.
  struct Script {
    std::int64_t nAnswerMs = 200;
    std::set<int> dropIn{};
    std::set<int> dropOut{};
    std::map<int, std::int64_t> lateMs{};
    std::set<int> doubled{};
    bool bDeafToHello = false;
  };
  void Device(const Script& script) {
    link.onWrite = [this, script](const Bytes& frame) {
      if (frame.size() > 5 && frame[5] == CMD_HELLO) {
        barrierTimes.push_back(loop.NowMs());
        if (script.bDeafToHello) return;
        nLastAnswerMs = std::max(loop.NowMs() + script.nAnswerMs, nLastAnswerMs + ANSWER_LINE_MS);
        ArriveAt(nLastAnswerMs, BinaryAck(CMD_HELLO));
        return;
      }
      const int i = static_cast<int>(sendTimes.size());
      sendTimes.push_back(loop.NowMs());
      if (script.dropIn.count(i)) return;
      flash.insert(BlockOf(frame));
      const auto late = script.lateMs.find(i);
      std::int64_t nAtMs = loop.NowMs() + script.nAnswerMs + (late != script.lateMs.end() ? late->second : 0);
      nAtMs = std::max(nAtMs, nLastAnswerMs + ANSWER_LINE_MS);
      nLastAnswerMs = nAtMs;
      if (script.dropOut.count(i)) return;
      ArriveAt(nAtMs, BinaryAck(CMD_BLOCK));
      if (script.doubled.count(i)) {
        nLastAnswerMs += ANSWER_LINE_MS;
        ArriveAt(nLastAnswerMs, BinaryAck(CMD_BLOCK));
      }
    };
  }

  // The record loop of programming up to its verdict: 0 for success, else
  // the message number that ended it.
  int Program() {
    for (int k = 0; k < BLOCKS; ++k) {
      dlg.WaitPumping(FALSE, 100);
      const int nResult = dlg.BinaryRequest(Block(k));
      if (nResult != 0) return nResult;
    }
    dlg.SettleBeforeVerdict();
    return 0;
  }

  // A new programming account on a line that is paced or not.
  void StartProgramming(BOOL bPaced) {
    sendTimes.clear();
    barrierTimes.clear();
    flash.clear();
    link.bPaced = bPaced;
    dlg.m_nPhase = 2;
    dlg.WaitIdle();
    dlg.m_nPhase = 3;
    dlg.m_answers.ForgetHandshake();  // nothing owed from the case before
    dlg.m_answers.OpenAccount(bPaced != FALSE, dlg.CharacterUs());
  }
  // Lets whatever is still owed arrive, before the next case.
  void LetTheLineGoQuiet() {
    const std::int64_t nUntilMs = loop.NowMs() + 5000;
    dlg.WaitWhile(TRUE, [&] { return loop.NowMs() < nUntilMs; });
    nLastAnswerMs = 0;
  }

  static constexpr std::int64_t ANSWER_LINE_MS = 8;  // an answer of 8 bytes at 9600 bit/s
  std::set<int> flash;
  std::vector<std::int64_t> barrierTimes;
  std::int64_t nLastAnswerMs = 0;
};

TEST_F(SettleTest, CleanLineCostsNothingPacedOrNot) {
  for (const BOOL bPaced : {FALSE, TRUE}) {
    StartProgramming(bPaced);
    const std::int64_t nStartMs = loop.NowMs();
    Device({});  // a block takes 146 ms on the line at 9600 bit/s
    EXPECT_EQ(Program(), 0);
    EXPECT_EQ(flash.size(), std::size_t{BLOCKS});
    // One sending per block, each as soon as the previous answer came.
    std::vector<std::int64_t> times;
    for (int k = 0; k < BLOCKS; ++k) times.push_back(nStartMs + 200 * k);
    EXPECT_EQ(sendTimes, times) << "paced " << bPaced;
    EXPECT_TRUE(barrierTimes.empty());
    LetTheLineGoQuiet();
  }
}

// A lost frame or a late answer costs its own block, never the next one.
TEST_F(SettleTest, OneSendingMoreAndNothingCarriedIntoTheNextBlock) {
  struct Case {
    const char* name;
    Script script;
    std::size_t nSendings;
    std::int64_t nMaxExtraMs;  // over the clean run's 1000 ms for six blocks
  };
  constexpr std::int64_t ROUND_TRIP_MS = 200;  // the script's answer time: what a barrier costs
  const Case cases[] = {
      // Resent after four ticks, then one barrier: one resend interval and
      // a round trip.
      {"request lost", {.dropIn = {2}}, BLOCKS + 1, 1000 + ROUND_TRIP_MS},
      {"answer lost", {.dropOut = {2}}, BLOCKS + 1, 1000 + ROUND_TRIP_MS},
      // A late answer, then the resending's answer, then the barrier's.
      {"answer 1.1 s late", {.lateMs = {{2, 900}}}, BLOCKS + 1, 900 + ROUND_TRIP_MS},
      {"answer 2 s late", {.lateMs = {{2, 1800}}}, BLOCKS + 2, 1800 + ROUND_TRIP_MS},
      // Every answer late, just over the resend interval: each block twice,
      // and the barrier's answer as late as the block's.
      {"every answer 1.1 s", {.nAnswerMs = 1100}, 2 * BLOCKS, BLOCKS * (900 + 1100)},
      // A device that never answers the barrier is waited for until the
      // resending's answer can no longer come: its time-out of 48 ticks.
      {"request lost, barrier unanswered", {.dropIn = {2}, .bDeafToHello = true}, BLOCKS + 1, 1000 + 48 * TICK_MS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartProgramming(TRUE);
    const std::int64_t nStartMs = loop.NowMs();
    Device(c.script);
    EXPECT_EQ(Program(), 0);
    EXPECT_EQ(flash.size(), std::size_t{BLOCKS});
    EXPECT_EQ(sendTimes.size(), c.nSendings);
    const std::int64_t nRunMs = loop.NowMs() - nStartMs;
    EXPECT_LE(nRunMs, 1000 + c.nMaxExtraMs + TICK_MS);
    LetTheLineGoQuiet();
  }
}

// A doubled answer never fails the update and never passes for the answer
// of a lost block. On a paced line the copy begins while the next block still
// crosses the line (146 ms at 9600 bit/s): set aside at no cost. Elsewhere it
// may be taken, and the block is sent again after a barrier.
TEST_F(SettleTest, DoubledAnswersAreRiddenOut) {
  struct Case {
    const char* name;
    Script script;
  };
  const Case cases[] = {
      {"doubled answer", {.doubled = {2}}},
      {"doubled answer, next block lost", {.dropIn = {3}, .doubled = {2}}},
      {"doubled answer, next answer lost", {.dropOut = {3}, .doubled = {2}}},
      {"doubled answer, then a late one", {.lateMs = {{3, 1100}}, .doubled = {2}}},
      {"doubled late answer, next block lost", {.dropIn = {4}, .lateMs = {{2, 1100}}, .doubled = {2}}},
      {"every answer doubled", {.doubled = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
      {"every answer doubled, a block lost", {.dropIn = {3}, .doubled = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
      {"doubled last answer", {.doubled = {BLOCKS - 1}}},
      {"doubled first answer", {.doubled = {0}}},
  };
  for (const BOOL bPaced : {TRUE, FALSE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bPaced ? ", paced" : ", unpaced"));
      StartProgramming(bPaced);
      Device(c.script);
      EXPECT_EQ(Program(), 0);
      EXPECT_EQ(flash.size(), std::size_t{BLOCKS});
      // Paced, a copy that follows a block's answer costs nothing.
      if (bPaced && c.script.dropIn.empty() && c.script.dropOut.empty() && c.script.lateMs.empty()) {
        EXPECT_EQ(sendTimes.size(), std::size_t{BLOCKS});
        EXPECT_TRUE(barrierTimes.empty());
      }
      LetTheLineGoQuiet();
    }
  }
}

// A device whose first answer is slow (an erase) and whose later ones are
// quick, behind a line that is not paced (its own USB port, a network
// bridge): an answer sooner than its block could have crossed the line may be
// a copy there, so the block is sent once more after a barrier, and the
// device is updated.
TEST_F(SettleTest, UnpacedLineJudgesNoAnswerByItsTime) {
  for (const int nBaudIndex : {2, 0}) {  // 9600 and 57600 bit/s
    SCOPED_TRACE(nBaudIndex);
    dlg.m_nBaudIndex = nBaudIndex;
    StartProgramming(FALSE);
    link.onWrite = [this](const Bytes& frame) {
      if (frame.size() > 5 && frame[5] == CMD_HELLO) {
        barrierTimes.push_back(loop.NowMs());
        ArriveAt(loop.NowMs() + 20, BinaryAck(CMD_HELLO));
        return;
      }
      sendTimes.push_back(loop.NowMs());
      flash.insert(BlockOf(frame));
      ArriveAt(loop.NowMs() + (sendTimes.size() == 1 ? 120 : 20), BinaryAck(CMD_BLOCK));
    };
    EXPECT_EQ(Program(), 0);
    EXPECT_LE(sendTimes.size(), std::size_t{2 * BLOCKS});
    EXPECT_EQ(flash.size(), std::size_t{BLOCKS});
    LetTheLineGoQuiet();
  }
}

// Once "Update was succesful." is shown, answers that come later (a copy of
// the only block's answer, and one that fits nothing) change neither the
// outcome nor the box nor the status text.
TEST_F(SettleTest, AnswersAfterTheVerdictChangeNothing) {
  dlg.m_nDevLo = 0xFC00;  // the one-block image fits beside the device's range
  Device({.doubled = {0}});
  link.onWrite = [this, device = link.onWrite](const Bytes& frame) {
    device(frame);
    ArriveAt(loop.NowMs() + 700, BinaryAck(CMD_BLOCK));
  };
  dlg.DoDataExchange();  // the status text reaches the view
  dlg.m_nPhase = 2;
  EXPECT_TRUE(dlg.Program());
  EXPECT_EQ(std::count(view.statusTexts.begin(), view.statusTexts.end(), LoadString(IDS_SUCCESS)), 1);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.statusTexts.back(), LoadString(IDS_SUCCESS));
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::Success);
  EXPECT_EQ(dlg.m_attempt.Message(), 0);
  EXPECT_GE(dlg.m_answers.UnplacedSeen(), 1);  // it did arrive, in the final pause
}

}  // namespace
