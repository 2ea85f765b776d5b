// Start-up: the settings reach the window, discovery is skipped when asked,
// and the program ends when the window closes.
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "FakeLink.h"
#include "ScriptedView.h"
#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/UpdateApp.h"
#include "platform/VirtualMessageLoop.h"
#include "ports/PortTable.h"
#include "session/UpdateDlg.h"

namespace {

class ScriptedFrontEnd final : public IFrontEnd {
 public:
  IMessageLoop& Loop() override { return loop; }
  IUpdateView& View() override { return view; }
  CVirtualMessageLoop loop;
  CScriptedView view;
};

struct WindowFields {
  int nPortIndex;
  BOOL bChoosePort;
  BOOL bEvenParity;
  BOOL bStopBit;
  std::string strAddr1;
  std::string strAddr2;
  int nTimeoutFactor;
};

WindowFields FieldsAfter(const char* pszCommandLine) {
  ScriptedFrontEnd fe;
  CFakeLink link;
  CUpdateDlg dlg(fe.view, fe.loop, link);
  CUpdateApp::ApplySettings(ParseCommandLine(pszCommandLine), dlg);
  return {dlg.m_nPortIndex, dlg.m_bChoosePort, dlg.m_bEvenParity,   dlg.m_bStopBit,
          dlg.m_strAddr1,   dlg.m_strAddr2,    dlg.m_nTimeoutFactor};
}

TEST(UpdateAppTest, SettingsReachTheWindow) {
  const WindowFields none = FieldsAfter("");
  EXPECT_EQ(none.nPortIndex, 0);
  EXPECT_TRUE(none.bChoosePort);
  EXPECT_EQ(none.strAddr1 + none.strAddr2, "AA");
  EXPECT_EQ(none.nTimeoutFactor, 1);

  const WindowFields some = FieldsAfter("-com3 -even -stopbit -ADx9 -TO4");
  EXPECT_EQ(some.nPortIndex, 2);
  EXPECT_FALSE(some.bChoosePort);
  EXPECT_TRUE(some.bEvenParity);
  EXPECT_TRUE(some.bStopBit);
  EXPECT_EQ(some.strAddr1 + some.strAddr2, "x9");
  EXPECT_EQ(some.nTimeoutFactor, 4);

  const WindowFields com0 = FieldsAfter("-com0");  // no row: the chooser stays
  EXPECT_EQ(com0.nPortIndex, 0);
  EXPECT_TRUE(com0.bChoosePort);
}

TEST(UpdateAppTest, RunsTheWindowOnceAndReportsHowItEnded) {
  ScriptedFrontEnd fe;
  CFakeLink link;
  fe.loop.ScheduleAfter(2000, [&] { fe.loop.PostMessage(Message{WM_COMMAND, IDCANCEL, 0}); });
  g_bAbortEnabled = TRUE;
  CUpdateApp app;
  EXPECT_FALSE(app.InitInstance("-NRC", fe, link));
  EXPECT_FALSE(g_bAbortEnabled);
  EXPECT_TRUE(fe.view.bDestroyed);
  EXPECT_EQ(fe.view.title, std::string("Update ") + g_image.name);
  EXPECT_EQ(PortRowsInUse(g_portTable), 6);
  EXPECT_NE(ExitStatusFor(app.Outcome()), EXIT_UPDATED);
}

TEST(ExitStatusTest, OnlyASuccessfulUpdateGivesZeroAndEveryOutcomeHasItsOwnCode) {
  const UpdateOutcome outcomes[] = {
      UpdateOutcome::Success,      UpdateOutcome::ProgrammingError, UpdateOutcome::NoConnection, UpdateOutcome::Aborted,
      UpdateOutcome::ImageRefused, UpdateOutcome::PortNotOpened,    UpdateOutcome::BadImage};
  std::set<int> codes;
  for (UpdateOutcome outcome : outcomes) codes.insert(ExitStatusFor(outcome));
  EXPECT_EQ(codes.size(), std::size(outcomes));
  EXPECT_EQ(ExitStatusFor(UpdateOutcome::Success), 0);
  EXPECT_EQ(ExitStatusFor(UpdateOutcome::None), EXIT_ABORTED);
}

}  // namespace
