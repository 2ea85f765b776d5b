// The answer book's rules while programming, one answer at a time: an
// answer to a record has been taken (it ended at 156 ms), and another
// answer of the same shape comes, with or without the next request sent
// (at 157 ms). Whether it is the copy, the next answer, an answer that may
// stand for another's (the request is then sent again), or one that fits
// nothing, depends on the line, on its text and on when it began.
#include <gtest/gtest.h>

#include <optional>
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

// Every transition of the book: a starting state reached through the book's
// own calls, one event (an answer, or a step of an exchange or a barrier),
// and what comes of it. The text family, programming on a paced line unless
// a row says otherwise; the first record's answer "0006" has been taken.
namespace transitions {

using State = CAnswerBook::State;

constexpr const char* GREETING = "00LD";
constexpr const char* VERSION = "0001020304";
constexpr const char* RANGE = "00E000FFFF";

enum class Start {
  Idle,                // the first exchange ended: its answer's copy may still come
  InDoubt,             // ... and an answer came that fits nothing
  Awaiting,            // the next record went out at 157 ms
  Taken,               // ... and its answer was taken at 320 ms
  TakenTwice,          // ... sent twice, and its answer taken
  TakenAfterUnplaced,  // ... taken after an answer that fits nothing
  Barrier,             // a barrier for the doubt is out
  BarrierAnswered,     // ... and answered
  WaitingOut,          // a barrier whose answer cannot be told
  AfterBarrier,        // the answered barrier ended: nothing owed
};

enum class Event {
  Record,       // "0006", as the answer taken
  OtherRecord,  // "0015"
  Range,        // the answer to "L"
  Version,      // the version's leftover
  NoteTaken,
  BeginExchange,
  EndExchange,
  BeginBarrier,
  BeginWaitOut,
  EndBarrier,     // answered, or waited out
  GiveUpBarrier,  // ended early: an abort
};

struct Row {
  const char* name;
  Start start;
  Event event;
  bool bProgramming;
  std::int64_t nStartMs;  // when the answer began
  std::optional<Verdict> verdict;
  State next;
  bool bInDoubt;
  bool bSendAgain;
};

constexpr bool PROG = true;
constexpr bool HANDSHAKE = false;

const Row ROWS[] = {
    // Nothing waits.
    {"copy of the answer taken", Start::Idle, Event::Record, PROG, 157, Verdict::Copy, State::Idle, false, false},
    {"other text fits nothing: doubt", Start::Idle, Event::OtherRecord, PROG, 300, Verdict::Unplaced, State::Idle, true,
     false},
    {"barrier's reply, no barrier out", Start::Idle, Event::Range, PROG, 300, Verdict::SetAside, State::Idle, false,
     false},
    {"version leftover", Start::Idle, Event::Version, PROG, 300, Verdict::SetAside, State::Idle, false, false},
    {"outside programming nothing is owed", Start::Idle, Event::OtherRecord, HANDSHAKE, 300, Verdict::SetAside,
     State::Idle, false, false},
    {"taken with no exchange changes nothing", Start::Idle, Event::NoteTaken, PROG, 0, {}, State::Idle, false, false},
    {"exchange begins", Start::Idle, Event::BeginExchange, PROG, 0, {}, State::Awaiting, false, false},
    {"barrier begins", Start::InDoubt, Event::BeginBarrier, PROG, 0, {}, State::Barrier, true, false},
    {"untellable barrier begins", Start::InDoubt, Event::BeginWaitOut, PROG, 0, {}, State::WaitingOut, true, false},
    // The exchange waits for its answer.
    {"the awaited answer", Start::Awaiting, Event::Record, PROG, 320, Verdict::Take, State::Awaiting, false, false},
    {"its answer, outside programming", Start::Awaiting, Event::OtherRecord, HANDSHAKE, 320, Verdict::Take,
     State::Awaiting, false, false},
    {"a barrier's reply while awaiting", Start::Awaiting, Event::Range, PROG, 320, Verdict::SetAside, State::Awaiting,
     false, false},
    {"version leftover while awaiting", Start::Awaiting, Event::Version, HANDSHAKE, 320, Verdict::SetAside,
     State::Awaiting, false, false},
    {"too soon for its request", Start::Awaiting, Event::OtherRecord, PROG, 158, Verdict::Unplaced, State::Awaiting,
     false, false},
    {"the exchange has its answer", Start::Awaiting, Event::NoteTaken, PROG, 0, {}, State::Taken, false, false},
    {"ended unanswered: doubt", Start::Awaiting, Event::EndExchange, PROG, 0, {}, State::Idle, true, false},
    // It took its answer.
    {"copy of the answer just taken", Start::Taken, Event::Record, PROG, 327, Verdict::Copy, State::Taken, false,
     false},
    {"another answer after it", Start::Taken, Event::OtherRecord, PROG, 400, Verdict::Unplaced, State::Taken, false,
     false},
    {"another answer, outside programming", Start::Taken, Event::OtherRecord, HANDSHAKE, 400, Verdict::SetAside,
     State::Taken, false, false},
    {"ended after one sending", Start::Taken, Event::EndExchange, PROG, 0, {}, State::Idle, false, false},
    {"answer to its other sending", Start::TakenTwice, Event::Record, PROG, 1700, Verdict::SetAside, State::Taken,
     false, false},
    {"ended after two sendings: doubt", Start::TakenTwice, Event::EndExchange, PROG, 0, {}, State::Idle, true, false},
    {"ended after an unplaced answer: doubt, send again",
     Start::TakenAfterUnplaced,
     Event::EndExchange,
     PROG,
     0,
     {},
     State::Idle,
     true,
     true},
    // A barrier is out.
    {"the barrier's answer", Start::Barrier, Event::Range, PROG, 500, Verdict::Barrier, State::BarrierAnswered, true,
     false},
    {"a record's answer before it", Start::Barrier, Event::Record, PROG, 500, Verdict::SetAside, State::Barrier, true,
     false},
    {"version leftover before it", Start::Barrier, Event::Version, PROG, 500, Verdict::SetAside, State::Barrier, true,
     false},
    {"given up: the doubt stays", Start::Barrier, Event::GiveUpBarrier, PROG, 0, {}, State::Idle, true, false},
    {"waited out: settled", Start::Barrier, Event::EndBarrier, PROG, 0, {}, State::Idle, false, false},
    {"copy of the barrier's answer", Start::BarrierAnswered, Event::Range, PROG, 520, Verdict::Barrier,
     State::BarrierAnswered, true, false},
    {"a record's answer after it", Start::BarrierAnswered, Event::Record, PROG, 520, Verdict::SetAside,
     State::BarrierAnswered, true, false},
    {"answered: settled", Start::BarrierAnswered, Event::EndBarrier, PROG, 0, {}, State::Idle, false, false},
    {"untellable: its reply is set aside", Start::WaitingOut, Event::Range, PROG, 500, Verdict::SetAside,
     State::WaitingOut, true, false},
    {"untellable, waited out", Start::WaitingOut, Event::EndBarrier, PROG, 0, {}, State::Idle, false, false},
    // After the barrier (and after the verdict that follows it): late answers.
    {"the first copy, late: no longer owed", Start::AfterBarrier, Event::Record, PROG, 900, Verdict::Unplaced,
     State::Idle, true, false},
    {"the barrier's copy, late", Start::AfterBarrier, Event::Range, PROG, 900, Verdict::SetAside, State::Idle, false,
     false},
    {"late, outside programming", Start::AfterBarrier, Event::OtherRecord, HANDSHAKE, 900, Verdict::SetAside,
     State::Idle, false, false},
};

CAnswerBook::Verdict Answer(CAnswerBook& book, const char* text, std::int64_t nStartMs, bool bProgramming = true) {
  return book.OnTextAnswer(text, {nStartMs, nStartMs + 6, bProgramming});
}

void Reach(CAnswerBook& book, Start start) {
  book.Handshake().NoteGreeting(GREETING);
  book.Handshake().NoteVersion(VERSION);
  book.Handshake().NoteRange(RANGE);
  TakeFirstAnswer(book, true);
  switch (start) {
    case Start::Idle:
      return;
    case Start::InDoubt:
    case Start::Barrier:
    case Start::BarrierAnswered:
    case Start::WaitingOut:
    case Start::AfterBarrier:
      ASSERT_EQ(Answer(book, "0015", 300), Verdict::Unplaced);
      if (start == Start::InDoubt) return;
      book.BeginBarrier(start != Start::WaitingOut);
      if (start == Start::Barrier || start == Start::WaitingOut) return;
      book.NoteBarrierSending(400);
      ASSERT_EQ(Answer(book, RANGE, 500), Verdict::Barrier);
      if (start == Start::AfterBarrier) book.EndBarrier(true, TIMEOUT_MS);
      return;
    case Start::Awaiting:
    case Start::Taken:
    case Start::TakenTwice:
    case Start::TakenAfterUnplaced:
      book.BeginExchange(0);
      book.NoteSending(NEXT_SENT_MS, RECORD_LINE_MS);
      if (start == Start::Awaiting) return;
      if (start == Start::TakenTwice) book.NoteSending(1400, RECORD_LINE_MS);
      if (start == Start::TakenAfterUnplaced) {
        ASSERT_EQ(Answer(book, "0015", 158), Verdict::Unplaced);
      }
      ASSERT_EQ(Answer(book, "0006", start == Start::TakenTwice ? 1560 : 320), Verdict::Take);
      book.NoteTaken();
      return;
  }
}

std::optional<Verdict> Apply(CAnswerBook& book, const Row& row) {
  const char* texts[] = {"0006", "0015", RANGE, VERSION};
  switch (row.event) {
    case Event::Record:
    case Event::OtherRecord:
    case Event::Range:
    case Event::Version:
      return Answer(book, texts[static_cast<int>(row.event)], row.nStartMs, row.bProgramming);
    case Event::NoteTaken:
      book.NoteTaken();
      break;
    case Event::BeginExchange:
      book.BeginExchange(0);
      break;
    case Event::EndExchange:
      book.EndExchange(TIMEOUT_MS);
      break;
    case Event::BeginBarrier:
    case Event::BeginWaitOut:
      book.BeginBarrier(row.event == Event::BeginBarrier);
      break;
    case Event::EndBarrier:
    case Event::GiveUpBarrier:
      book.EndBarrier(row.event == Event::EndBarrier, TIMEOUT_MS);
      break;
  }
  return std::nullopt;
}

TEST(AnswerBookTransitions, EachEventInEachState) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    CAnswerBook book;
    Reach(book, row.start);
    EXPECT_EQ(Apply(book, row), row.verdict);
    EXPECT_EQ(book.CurrentState(), row.next);
    EXPECT_EQ(book.InDoubt(), row.bInDoubt);
    EXPECT_EQ(book.SendAgain(), row.bSendAgain);
  }
}

}  // namespace transitions

}  // namespace
