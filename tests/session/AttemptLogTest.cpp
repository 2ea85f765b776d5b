// The update log's record of each attempt: one per attempt, whatever its
// ending, with the device's answer, the counts of sendings and the message
// that told the outcome.
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"
#include "session/AttemptLog.h"

namespace {

class CRecordingObserver final : public IAttemptObserver {
 public:
  void AttemptStarted() override { ++nStarted; }
  void AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) override {
    records.push_back(record);
    outcomes.push_back(outcome);
  }
  int nStarted = 0;
  std::vector<AttemptRecord> records;
  std::vector<UpdateOutcome> outcomes;
};

struct Ending {
  const char* name;
  const FirmwareImage& image;
  std::vector<int> refuseAt{};
  int nSilentFrom = -1;
  int nHangUpAt = -1;
  double dDamage = 0;
  std::int64_t nPowerOnMs = 0;
  bool bEscWhileProgramming = false;
  bool bExitWhileConnecting = false;
  UpdateOutcome outcome;
  int nMessage;
  const char* pszOutcome;
  const char* pszAnswer;
  int nBaud;
  int nRecords;
  int nSendings;     // -1: not looked at
  int nResends = 0;  // -1: not looked at; ANY_RESENDS: more than none
};

constexpr int ANY_RESENDS = -2;

TEST(AttemptLog, EveryEndingOfAnAttemptGivesOneRecordThatSaysHowItEnded) {
  const int nText = g_textSampleImage.count;
  const Ending endings[] = {
      {.name = "text: updated, after a speed switch",
       .image = g_textSampleImage,
       .outcome = UpdateOutcome::Success,
       .nMessage = 44019,
       .pszOutcome = "Update was succesful.",
       .pszAnswer = "F3250301",
       .nBaud = 38400,
       .nRecords = nText,
       .nSendings = nText + 3},  // end of data, checksum request, finish
      {.name = "binary: updated",
       .image = LOW_BINARY,
       .outcome = UpdateOutcome::Success,
       .nMessage = 44019,
       .pszOutcome = "Update was succesful.",
       .pszAnswer = "0x20 0x1A",
       .nBaud = 9600,
       .nRecords = 3,
       .nSendings = 3},
      {.name = "binary: updated on a line that damages requests",
       .image = g_image,
       .dDamage = 0.02,
       .outcome = UpdateOutcome::Success,
       .nMessage = 44019,
       .pszOutcome = "Update was succesful.",
       .pszAnswer = "0x20 0x1A",
       .nBaud = 9600,
       .nRecords = g_image.count,
       .nSendings = -1,
       .nResends = ANY_RESENDS},
      {.name = "a refused block",
       .image = LOW_BINARY,
       .refuseAt = {1},
       .outcome = UpdateOutcome::ProgrammingError,
       .nMessage = 44006,
       .pszOutcome = "Programming Error (NAK) !",
       .pszAnswer = "0x20 0x1A",
       .nBaud = 9600,
       .nRecords = 2,
       .nSendings = 2},
      {.name = "the device never answers",
       .image = LOW_BINARY,
       .nPowerOnMs = std::int64_t{24} * 3600 * 1000,
       .outcome = UpdateOutcome::NoConnection,
       .nMessage = 44015,
       .pszOutcome = "No connection. Press 'Next' to contiue or 'Exit'  to quit.",
       .pszAnswer = "",
       .nBaud = 9600,
       .nRecords = 0,
       .nSendings = 0},
      {.name = "the device dies while programming",
       .image = g_textSampleImage,
       .nSilentFrom = 20,
       .outcome = UpdateOutcome::ProgrammingError,
       .nMessage = 44008,
       .pszOutcome = "Programming Error (no answer) !",
       .pszAnswer = "F3250301",
       .nBaud = 38400,
       .nRecords = -1,
       .nSendings = -1,
       .nResends = -1},
      {.name = "the line is lost while programming",
       .image = LOW_BINARY,
       .nHangUpAt = 1,
       .outcome = UpdateOutcome::ProgrammingError,
       .nMessage = 44008,
       .pszOutcome = "Programming Error (no answer) !",
       .pszAnswer = "0x20 0x1A",
       .nBaud = 9600,
       .nRecords = 2,
       .nSendings = -1,
       .nResends = -1},
      {.name = "Esc while programming",
       .image = g_image,
       .bEscWhileProgramming = true,
       .outcome = UpdateOutcome::Aborted,
       .nMessage = 44022,
       .pszOutcome = "Programming aborted !",
       .pszAnswer = "0x20 0x1A",
       .nBaud = 9600,
       .nRecords = -1,
       .nSendings = -1,
       .nResends = -1},
      {.name = "Exit while connecting",
       .image = LOW_BINARY,
       .nPowerOnMs = std::int64_t{24} * 3600 * 1000,
       .bExitWhileConnecting = true,
       .outcome = UpdateOutcome::Aborted,
       .nMessage = 44014,
       .pszOutcome = "Communication aborted. Press 'Next' to contiue or 'Exit'  to quit.",
       .pszAnswer = "",
       .nBaud = 9600,
       .nRecords = 0,
       .nSendings = 0},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    loadersim::DeviceOptions options = DeviceFor(e.image);
    options.faults.refuseAt = e.refuseAt;
    options.faults.nSilentFrom = e.nSilentFrom;
    options.faults.nHangUpAt = e.nHangUpAt;
    options.faults.dDamage = e.dDamage;
    options.nPowerOnMs = e.nPowerOnMs;
    SimSession s(options, e.image);
    s.dlg.m_bMega128 = TRUE;
    CRecordingObserver observer;
    s.dlg.m_attempt.SetObserver(&observer);
    if (e.bEscWhileProgramming) {
      s.When([&] { return s.dlg.m_nPhase == 3 && s.device.WasWritten(); }, [&] { s.loop.PostMessage(ESC_KEY); });
    }
    if (e.bExitWhileConnecting) s.loop.ScheduleAt(20000, [&] { s.loop.PostMessage(EXIT_BUTTON); });
    const std::int64_t nStartMs = s.loop.NowMs();
    s.RunOneAttempt();

    EXPECT_EQ(observer.nStarted, 1);
    ASSERT_EQ(observer.records.size(), 1u);
    const AttemptRecord& r = observer.records[0];
    EXPECT_EQ(observer.outcomes[0], e.outcome);
    EXPECT_EQ(r.nMessage, e.nMessage);
    EXPECT_EQ(r.outcome, e.pszOutcome);
    EXPECT_EQ(r.deviceAnswer, e.pszAnswer);
    EXPECT_EQ(r.nBaud, e.nBaud);
    if (e.nRecords >= 0) {
      EXPECT_EQ(r.nRecords, e.nRecords);
    }
    if (e.nSendings >= 0) {
      EXPECT_EQ(r.nSendings, e.nSendings);
    }
    if (e.nResends == ANY_RESENDS) {
      EXPECT_GT(r.nResends, 0);
      EXPECT_EQ(r.nSendings - r.nResends, r.nRecords) << "each block is one request, however often sent";
    } else if (e.nResends >= 0) {
      EXPECT_EQ(r.nResends, e.nResends);
    }
    EXPECT_EQ(r.nPort, 1);
    EXPECT_EQ(r.release, e.image.name);
    EXPECT_EQ(r.family, e.image.IsBinary() ? "binary" : "text");
    EXPECT_EQ(r.options, "mega128");
    EXPECT_GT(r.nDurationMs, 0);
    EXPECT_LE(r.nDurationMs, s.loop.NowMs() - nStartMs);
  }
}

// Before any device: a port that does not open ends an attempt; a chooser
// cancelled before any port was tried begins none.
TEST(AttemptLog, APortThatDoesNotOpenIsAnAttemptACancelledChooserIsNone) {
  struct Case {
    const char* name;
    BOOL bChoose;
    std::size_t nRecords;
    SerialError nCause;  // why the port did not open, as the link says
    int nMessage;
    const char* outcome;
  };
  const Case cases[] = {
      {"the port does not open, Cancel", FALSE, 1, SerialError::Busy, 44002,
       "The selected COM Port is in use by another program !"},
      {"a network port's server cannot be reached", FALSE, 1, SerialError::Unreachable, 44108,
       "The selected network port could not be opened !"},
      {"no permission", FALSE, 1, SerialError::AccessDenied, 44163,
       "The selected COM Port may not be used by this user !"},
      {"an absent device", FALSE, 1, SerialError::NotFound, 44164, "The selected COM Port does not exist !"},
      {"the chooser is cancelled", TRUE, 0, SerialError::None, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSessionFlags();
    ResetPortTable(g_portTable);
    TestWindow w;
    CRecordingObserver observer;
    w.dlg.m_attempt.SetObserver(&observer);
    w.dlg.m_bChoosePort = c.bChoose;
    w.link.bOpenSucceeds = FALSE;
    w.link.nOpenFailure = c.nCause;
    w.view.boxAnswers = {IDCANCEL};
    w.dlg.DoModal();
    ASSERT_EQ(observer.records.size(), c.nRecords);
    if (c.nRecords == 0) continue;
    EXPECT_EQ(observer.outcomes[0], UpdateOutcome::PortNotOpened);
    EXPECT_EQ(observer.records[0].nMessage, c.nMessage);
    EXPECT_EQ(observer.records[0].outcome, c.outcome);
    EXPECT_EQ(observer.records[0].nPort, 1);
    EXPECT_EQ(observer.records[0].nBaud, 0);
  }
}

}  // namespace
