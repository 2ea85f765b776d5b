// What the program says on standard error: names and paths shown there
// cannot act on the terminal, and an aborted programming leaves a last word
// in the console.
#include "app/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/NotUpdatedNote.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

TEST(VisibleTextTest, ControlCharactersAreShownNotSent) {
  struct Case {
    std::string text;
    const char* pszShown;
  };
  const Case cases[] = {
      {"/tmp/updates.csv", "/tmp/updates.csv"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"bell\a\r\n", "bell\\x07\\x0D\\x0A"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\u009B31m"},  // C1 in UTF-8
      {"csi\x9b"
       "31m",
       "csi\\x9B31m"},                                           // a lone C1 byte, as an 8-bit terminal takes it
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // letters beyond ASCII stay
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.pszShown);
}

struct Heard : IAttemptObserver {
  void AttemptStarted() override { events.emplace_back("started"); }
  void AttemptEnded(AttemptRecord& /*record*/, UpdateOutcome /*outcome*/) override { events.emplace_back("ended"); }
  std::vector<std::string> events;
};

// Only an abort after frames of the image went out leaves a device half
// written; an aborted connect touched nothing.
TEST(NotUpdatedNoteTest, SaidOnlyForAnAbortWhileProgramming) {
  struct Case {
    UpdateOutcome outcome;
    int nSendings;
    bool bSaid;
  };
  const Case cases[] = {
      {UpdateOutcome::Aborted, 3, true},
      {UpdateOutcome::Aborted, 0, false},
      {UpdateOutcome::Success, 40, false},
      {UpdateOutcome::ProgrammingError, 40, false},
  };
  for (const Case& c : cases) {
    Heard log;
    std::vector<std::string> told;
    CNotUpdatedNote note(&log, [&told](const std::string& text) { told.push_back(text); });
    AttemptRecord record;
    record.nSendings = c.nSendings;
    note.AttemptStarted();
    note.AttemptEnded(record, c.outcome);
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "ended"}));
    EXPECT_EQ(told, c.bSaid ? std::vector<std::string>{LoadString(IDS_NOT_UPDATED)} : std::vector<std::string>{});
  }
}

}  // namespace
