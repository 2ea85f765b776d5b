// The answer book's rules while programming, one answer at a time: an
// answer to a record has been taken (it ended at 156 ms), and another
// answer of the same shape comes, with or without the next request sent
// (at 157 ms). Whether it is the copy, the next answer, an answer that may
// stand for another's (the request is then sent again), or one that fits
// nothing, depends on the line, on its text and on when it began.
#include <gtest/gtest.h>

#include <string>

#include "session/AnswerBook.h"

namespace {

using Verdict = CAnswerBook::Verdict;

constexpr std::int64_t TAKEN_END_MS = 156;
constexpr std::int64_t NEXT_SENT_MS = 157;
constexpr int RECORD_LINE_MS = 146;  // a block at 9600 bit/s
constexpr int CHAR_US = 1042;
constexpr std::int64_t TIMEOUT_MS = 12000;

struct Case {
  const char* name;
  bool bPaced;
  bool bNextSent;   // the next request went out before the answer came
  int nNextLineMs;  // ... and takes this long on the line
  bool bSameText;   // the answer reads as the one taken
  std::int64_t nStartMs;
  Verdict verdict;
  bool bSendAgain;  // the next exchange sends its request once more
  bool bInDoubt;    // a barrier follows
};

const Case CASES[] = {
    // The copy before any later request: certain on every line.
    {"copy before the next request, paced", true, false, 0, true, 157, Verdict::Copy, false, false},
    {"copy before the next request, unpaced", false, false, 0, true, 157, Verdict::Copy, false, false},
    // While the next request still crosses the line: certain only where
    // bytes take their time.
    // (The exchange then ends here without its own answer: in doubt.)
    {"copy while the next request crosses, paced", true, true, RECORD_LINE_MS, true, 158, Verdict::Copy, false, true},
    {"copy while the next request crosses, unpaced", false, true, RECORD_LINE_MS, true, 158, Verdict::Take, true, true},
    // The next answer, after its request crossed: taken, nothing to settle.
    {"next answer, paced", true, true, RECORD_LINE_MS, true, 320, Verdict::Take, false, false},
    {"next answer, unpaced", false, true, RECORD_LINE_MS, true, 320, Verdict::Take, false, false},
    // Another text cannot be the copy.
    {"other text too soon, paced", true, true, RECORD_LINE_MS, false, 158, Verdict::Unplaced, false, true},
    {"other text soon, unpaced", false, true, RECORD_LINE_MS, false, 158, Verdict::Take, false, false},
    // A request too short to tell by its crossing: an answer right after
    // the one taken may be its copy, on any line.
    {"short request, answer right after, paced", true, true, 2, true, 158, Verdict::Take, true, true},
    {"short request, answer right after, unpaced", false, true, 2, true, 158, Verdict::Take, true, true},
    {"short request, answer later, paced", true, true, 2, true, 170, Verdict::Take, false, false},
    // An answer that no sending waits for and that is no copy.
    {"other text, nothing owed", true, false, 0, false, 300, Verdict::Unplaced, false, true},
};

// The first record's answer "0006" is taken and its exchange ends.
void TakeFirstAnswer(CAnswerBook& book, bool bPaced) {
  book.OpenAccount(bPaced, CHAR_US);
  book.BeginExchange(0);
  book.NoteSending(0, RECORD_LINE_MS);
  ASSERT_EQ(book.OnTextAnswer("0006", {150, TAKEN_END_MS, true}), Verdict::Take);
  book.NoteTaken();
  book.EndExchange(TIMEOUT_MS);
}

TEST(AnswerBook, SecondAnswerIsJudgedByLineTextAndTime) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    CAnswerBook book;
    TakeFirstAnswer(book, c.bPaced);
    ASSERT_FALSE(book.InDoubt());
    if (c.bNextSent) {
      book.BeginExchange(0);
      book.NoteSending(NEXT_SENT_MS, c.nNextLineMs);
    }
    const std::string text = c.bSameText ? "0006" : "0015";
    EXPECT_EQ(book.OnTextAnswer(text, {c.nStartMs, c.nStartMs + 6, true}), c.verdict);
    if (c.bNextSent) book.EndExchange(TIMEOUT_MS);
    EXPECT_EQ(book.SendAgain(), c.bSendAgain);
    EXPECT_EQ(book.InDoubt(), c.bInDoubt);
  }
}

// A barrier's answer settles everything before it: the copy can no longer
// come, and an answer of the same text right after the barrier is the
// request's own, even where timing proves nothing.
TEST(AnswerBook, BarrierEndsTheWaitForACopy) {
  CAnswerBook book;
  TakeFirstAnswer(book, false);
  book.BeginBarrier(false);
  book.EndBarrier(true, TIMEOUT_MS);
  book.BeginExchange(0);
  book.NoteSending(NEXT_SENT_MS, RECORD_LINE_MS);
  EXPECT_EQ(book.OnTextAnswer("0006", {158, 164, true}), Verdict::Take);
  book.EndExchange(TIMEOUT_MS);
  EXPECT_FALSE(book.SendAgain());
  EXPECT_FALSE(book.InDoubt());
}

// An answer that may have been the copy (unpaced, right after the one
// before) is followed by one of the same text, before the barrier's answer
// or even before the exchange ends: the request was answered, and is not
// sent again. One of another text leaves it to the sending again.
TEST(AnswerBook, SecondAnswerOfTheSameTextSettlesAPossibleCopy) {
  struct Step {
    const char* name;
    bool bDuringBarrier;
    const char* text;
    bool bSendAgain;
  };
  const Step steps[] = {
      {"same text before the exchange ends", false, "0006", false},
      {"same text during the barrier", true, "0006", false},
      {"other text during the barrier", true, "0015", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    CAnswerBook book;
    TakeFirstAnswer(book, false);
    book.BeginExchange(0);
    book.NoteSending(NEXT_SENT_MS, RECORD_LINE_MS);
    ASSERT_EQ(book.OnTextAnswer("0006", {158, 164, true}), Verdict::Take);
    book.NoteTaken();
    if (!step.bDuringBarrier) {
      EXPECT_EQ(book.OnTextAnswer(step.text, {320, 326, true}), Verdict::Copy);
    }
    book.EndExchange(TIMEOUT_MS);
    if (step.bDuringBarrier) {
      book.BeginBarrier(true);
      EXPECT_EQ(book.OnTextAnswer(step.text, {320, 326, true}), Verdict::SetAside);
    }
    EXPECT_EQ(book.SendAgain(), step.bSendAgain);
  }
}

}  // namespace
