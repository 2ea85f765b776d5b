// Start-up: the settings reach the window, discovery is skipped when asked,
// and the program ends when the window closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "FakeLink.h"
#include "ScriptedView.h"
#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/UpdateApp.h"
#include "ports/PortTable.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"

namespace {

class ScriptedFrontEnd final : public IFrontEnd {
 public:
  IMessageLoop& Loop() override { return loop; }
  IUpdateView& View() override { return view; }
  CVirtualMessageLoop loop;
  CScriptedView view;
};

// Every window field that a setting reaches, in one line, so that a setting
// landing in the wrong field shows as two fields changed.
std::string WindowFieldsText(const CUpdateDlg& d) {
  char text[256];
  std::snprintf(text, sizeof text,
                "row=%d choose=%d baud=%d brenzel=%d even=%d stop=%d lumatra=%d dspavr=%d mega128=%d adr16=%d "
                "jsp=%d %02X%02X%02X%02X addr=%s%s to=%d",
                d.m_nPortIndex, d.m_bChoosePort, d.m_bBaudSwitch, d.m_bBrenzel, d.m_bEvenParity, d.m_bStopBit,
                d.m_bLumatra, d.m_bDspAvr, d.m_bMega128, d.m_bAdr16, d.m_bJsp, d.m_jspBytes[0], d.m_jspBytes[1],
                d.m_jspBytes[2], d.m_jspBytes[3], d.m_strAddr1.c_str(), d.m_strAddr2.c_str(), d.m_nTimeoutFactor);
  return text;
}

std::string FieldsAfter(const char* pszCommandLine) {
  ScriptedFrontEnd fe;
  CFakeLink link;
  CUpdateDlg dlg(fe.view, fe.loop, link);
  CUpdateApp::ApplySettings(ParseCommandLine(pszCommandLine), dlg);
  return WindowFieldsText(dlg);
}

// One option per case, each expected to change only its own field(s).
TEST(UpdateAppTest, EverySettingReachesItsOwnWindowField) {
  const std::string DEFAULTS =
      "row=0 choose=1 baud=1 brenzel=0 even=0 stop=0 lumatra=0 dspavr=0 mega128=0 adr16=0 jsp=0 7F200101 addr=AA to=1";
  struct Case {
    const char* pszLine;
    const char* pszFrom;  // the part of the defaults that changes
    const char* pszTo;
  };
  const Case cases[] = {
      {"", "", ""},
      {"-com3", "row=0 choose=1", "row=2 choose=0"},
      {"-com0", "", ""},  // no row: the window keeps its row and its chooser
      {"-NRC", "", ""},   // decides discovery only
      {"-B", "baud=1", "baud=0"},
      {"-brenzel", "brenzel=0", "brenzel=1"},
      {"-even", "even=0", "even=1"},
      {"-stopbit", "stop=0", "stop=1"},
      {"-lumatra", "lumatra=0", "lumatra=1"},
      {"-dspavr", "dspavr=0", "dspavr=1"},
      {"-mega128", "mega128=0", "mega128=1"},
      {"-adr16", "adr16=0", "adr16=1"},
      {"-jsp", "jsp=0", "jsp=1"},
      {"-jsp0A0B0C0D", "jsp=0 7F200101", "jsp=1 0A0B0C0D"},
      {"-ADx9", "addr=AA", "addr=x9"},
      {"-TO4", "to=1", "to=4"},
  };
  for (const Case& c : cases) {
    std::string expected = DEFAULTS;
    if (*c.pszFrom != '\0') expected.replace(expected.find(c.pszFrom), std::strlen(c.pszFrom), c.pszTo);
    EXPECT_EQ(FieldsAfter(c.pszLine), expected) << "command line: [" << c.pszLine << "]";
  }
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
  const UpdateOutcome outcomes[] = {UpdateOutcome::Success,      UpdateOutcome::ProgrammingError,
                                    UpdateOutcome::NoConnection, UpdateOutcome::Aborted,
                                    UpdateOutcome::ImageRefused, UpdateOutcome::PortNotOpened,
                                    UpdateOutcome::BadImage,     UpdateOutcome::NoTimer};
  std::set<int> codes;
  for (UpdateOutcome outcome : outcomes) codes.insert(ExitStatusFor(outcome));
  EXPECT_EQ(codes.size(), std::size(outcomes));
  EXPECT_EQ(ExitStatusFor(UpdateOutcome::Success), 0);
  EXPECT_EQ(ExitStatusFor(UpdateOutcome::None), EXIT_ABORTED);
}

}  // namespace
