// An aborted programming leaves a last word in the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/NotUpdatedNote.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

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
