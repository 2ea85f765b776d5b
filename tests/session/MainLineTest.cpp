// The update main line: the port loop, the user's waits and the RTS pulse,
// every ending with its status text and buttons, Next and Exit.
#include <algorithm>
#include <string>

#include "SessionFixture.h"
#include "SimSession.h"
#include "TestImages.h"

namespace {

loadersim::DeviceOptions DeviceOnAfter(std::int64_t nMs) {
  loadersim::DeviceOptions options = DeviceFor(LOW_BINARY);
  options.nPowerOnMs = nMs;
  return options;
}

TEST(MainLine, RtsDropsAfterTenTicksOfThePromptForThreeTicks) {
  SimSession s(DeviceOnAfter(0), LOW_BINARY);
  s.RunOneAttempt();
  ASSERT_GE(s.link.rts.size(), 2u);
  ASSERT_FALSE(s.link.opens.empty());
  const std::int64_t nOpenedMs = s.link.opens[0].nAtMs;
  EXPECT_EQ(s.link.rts[0].bOn, FALSE);
  EXPECT_EQ(s.link.rts[0].nAtMs - nOpenedMs, 10 * 250);
  EXPECT_EQ(s.link.rts[1].bOn, TRUE);
  EXPECT_EQ(s.link.rts[1].nAtMs - s.link.rts[0].nAtMs, 3 * 250);
  EXPECT_EQ(s.link.opens[0].nBaud, 9600);
  EXPECT_EQ(s.link.opens[0].cParity, 'N');
  EXPECT_EQ(s.link.opens[0].nStopBits, 2);
  EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECT_DEVICE, 1)));
}

TEST(MainLine, ExitWhileConnectingAbortsAndASecondExitCloses) {
  SimSession s(DeviceOnAfter(std::int64_t{24} * 3600 * 1000), LOW_BINARY);
  s.loop.ScheduleAt(20000, [&] { s.loop.PostMessage(EXIT_BUTTON); });
  EXPECT_EQ(s.RunOneAttempt(), IDCANCEL);
  EXPECT_TRUE(s.Showed(IDS_ABORTED));
  EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Aborted);
  EXPECT_LT(s.loop.NowMs(), 21000) << "the waits end at once";
  EXPECT_TRUE(s.view.bDestroyed);
}

TEST(MainLine, NextAfterAFailedConnectTriesAgainOnTheSamePort) {
  SimSession s(DeviceOnAfter(30000), LOW_BINARY);
  s.loop.ScheduleAt(10000, [&] { s.loop.PostMessage(EXIT_BUTTON); });
  s.When([&] { return s.view.bNextEnabled; }, [&] { EXPECT_TRUE(s.view.bExitEnabled); });
  s.RunAttempts(2);
  EXPECT_TRUE(s.Showed(IDS_ABORTED));
  EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
  ASSERT_EQ(s.link.opens.size(), 2u);
  EXPECT_EQ(s.link.opens[1].nPort, s.link.opens[0].nPort);
  EXPECT_EQ(s.link.opens[1].nBaud, 9600);
  EXPECT_TRUE(s.view.chooserRuns.empty());
}

TEST(MainLine, AfterAnUpdateEnterStartsTheNextDeviceAndExitIsOffDuringProgramming) {
  SimSession s(DeviceOnAfter(0), LOW_BINARY);
  bool bExitEnabledWhileProgramming = true;
  s.When([&] { return s.dlg.m_nPhase == 3; }, [&] { bExitEnabledWhileProgramming = s.view.bExitEnabled; });
  s.When([&] { return s.view.bNextEnabled; },
         [&] {
           EXPECT_EQ(s.view.nFocus, IDOK);
           EXPECT_EQ(s.view.Status(), LoadString(IDS_GREETING));
         });
  s.RunAttempts(2, Message{WM_KEYDOWN, VK_RETURN, 0});
  EXPECT_FALSE(bExitEnabledWhileProgramming);
  EXPECT_EQ(std::count(s.view.statusTexts.begin(), s.view.statusTexts.end(), LoadString(IDS_SUCCESS)), 2);
  EXPECT_EQ(s.link.opens.size(), 2u);
}

class MainLinePortTest : public SessionFixture {};

TEST_F(MainLinePortTest, CancelledChooserClosesTheWindowWithoutOpeningAPort) {
  dlg.m_bChoosePort = TRUE;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(view.chooserRuns.size(), 1u);
  EXPECT_TRUE(link.opens.empty());
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::PortNotOpened);
}

TEST_F(MainLinePortTest, PortThatDoesNotOpenAsksRetryOrCancel) {
  struct Case {
    const char* name;
    int nAnswer;
    std::size_t nChooserRuns;
    int nPortIndex;
    SerialError nCause;  // why the port did not open, as the link says; None: not said
    UINT nText;          // the question asked
  };
  // Only a port that another program holds is "in use by another program":
  // every other cause asks its own question (a link that does not say why
  // asks as before).
  const Case cases[] = {
      {"Cancel closes the window", IDCANCEL, 0, -1, SerialError::None, IDS_PORT_IN_USE},
      {"Retry shows the chooser again", IDRETRY, 1, 0, SerialError::None, IDS_PORT_IN_USE},
      {"a busy port", IDCANCEL, 0, -1, SerialError::Busy, IDS_PORT_IN_USE},
      {"an unreachable network port", IDCANCEL, 0, -1, SerialError::Unreachable, IDS_NET_PORT_NOT_OPENED},
      {"an unreachable network port, retried", IDRETRY, 1, 0, SerialError::Unreachable, IDS_NET_PORT_NOT_OPENED},
      {"no permission", IDCANCEL, 0, -1, SerialError::AccessDenied, IDS_PORT_NO_ACCESS},
      {"no permission, retried", IDRETRY, 1, 0, SerialError::AccessDenied, IDS_PORT_NO_ACCESS},
      {"an absent device", IDCANCEL, 0, -1, SerialError::NotFound, IDS_PORT_ABSENT},
      {"any other failure", IDCANCEL, 0, -1, SerialError::Failed, IDS_PORT_NOT_OPENED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow w;
    ResetPortTable(g_portTable);
    w.dlg.m_bChoosePort = FALSE;
    w.link.bOpenSucceeds = FALSE;
    w.link.nOpenFailure = c.nCause;
    w.view.boxAnswers = {c.nAnswer};
    EXPECT_EQ(w.dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(w.view.boxes.size(), 1u);
    EXPECT_EQ(w.view.boxes[0].text, LoadString(c.nText));
    EXPECT_EQ(w.view.boxes[0].nType, MB_RETRYCANCEL | MB_ICONWARNING);
    EXPECT_EQ(w.view.chooserRuns.size(), c.nChooserRuns);
    EXPECT_EQ(w.dlg.m_nPortIndex, c.nPortIndex);
    EXPECT_EQ(w.dlg.Outcome(), UpdateOutcome::PortNotOpened);
  }
}

}  // namespace
