#include "ui/console/ConsoleView.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTestSupport.h"
#include "platform/loop/PollMessageLoop.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "tests/support/VirtualMessageLoop.h"

namespace {

// A status as the session shows it: its text and what it stands for.
struct Shown {
  Shown(const char* psz) : text(psz) {}             // NOLINT(google-explicit-constructor): a plain status
  Shown(std::string str) : text(std::move(str)) {}  // NOLINT(google-explicit-constructor)
  Shown(std::string str, const StatusFigures& f) : text(std::move(str)), figures(f) {}
  std::string text;
  StatusFigures figures;
};
using V = std::vector<std::string>;
using Steps = std::vector<Shown>;

Shown Progress(int nTotal, int nPercent) {
  return {FormatString(IDS_PROGRESS, nTotal, nPercent),
          {StatusKind::Progress, nTotal * nPercent / 100, nTotal, nPercent}};
}
Shown Success() { return {LoadString(IDS_SUCCESS), {StatusKind::Success}}; }

// A clock that stands still, so that no time left joins a progress bar
// however slowly a test runs.
std::int64_t StoppedClockMs() { return 0; }

class ConsoleViewTest : public ::testing::Test {
 protected:
  CConsoleView& MakeView(bool bInteractive, bool bOutTerminal = false, int nKeyFd = -1) {
    m_view.emplace(m_loop, m_out, ConsoleSetup{bInteractive, bOutTerminal, nKeyFd, -1, StoppedClockMs});
    m_view->Create();
    m_view->Show();
    return *m_view;
  }
  std::string Output() const { return m_out.str(); }

  CVirtualMessageLoop m_loop;
  std::ostringstream m_out;
  std::optional<CConsoleView> m_view;
};

// --- Status texts -----------------------------------------------------------

struct StatusCase {
  const char* name;
  bool bOutTerminal;
  Steps texts;
  std::string output;  // after Destroy
};

class StatusOutput : public ConsoleViewTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusOutput, PrintsEachChangeOnce) {
  const StatusCase& c = GetParam();
  CConsoleView& view = MakeView(false, c.bOutTerminal);
  for (const Shown& shown : c.texts) view.SetStatus(shown.text, shown.figures);
  view.Destroy();
  EXPECT_EQ(Output(), c.output);
}

const std::string GREETING = LoadString(IDS_GREETING);

INSTANTIATE_TEST_SUITE_P(
    Texts, StatusOutput,
    ::testing::Values(
        StatusCase{"EmptyLinesDropped", false, Steps{GREETING}, "  kelvora electronic\n  Update device firmware\n"},
        StatusCase{"SameTextOnce", false, Steps{GREETING, GREETING},
                   "  kelvora electronic\n  Update device firmware\n"},
        StatusCase{"TrailingBlanksDropped", false, Steps{FormatString(IDS_CONNECT_DEVICE, 3)},
                   "  Please connect the kelvora device\n  that you want to update, to the\n  selected COM port 3.\n"},
        StatusCase{"BlocksApart", false, Steps{FormatString(IDS_INIT_PORT, 1), LoadString(IDS_CONNECTED)},
                   "  Initializing COM Port 1...\n\n  Connected with device...\n"},
        StatusCase{"LogGetsProgressLinesOnly", false,
                   Steps{Progress(256, 0), Progress(256, 50), Progress(256, 100), Success()},
                   "  256 Bytes to program\n  programming  ... 0 %\n  programming  ... 50 %\n"
                   "  programming  ... 100 %\n\n  Update was succesful.\n"},
        StatusCase{"SpinnerIsProgress", false,
                   Steps{FormatString(IDS_CONNECTING_WAKE, 1, '|'), FormatString(IDS_CONNECTING_WAKE, 2, '/')},
                   "  Please switch the device on now !\n  Connecting... 1 |\n"},
        StatusCase{"LogGetsATenthOfTheProgressOnce", false,
                   Steps{Progress(256, 0), Progress(256, 3), Progress(256, 9), Progress(256, 10), Progress(256, 15),
                         Progress(256, 21)},
                   "  256 Bytes to program\n  programming  ... 0 %\n  programming  ... 10 %\n"
                   "  programming  ... 21 %\n"},
        StatusCase{"ChangeAboveTheLastLineIsNoProgress", false, Steps{"a 1\r\nb 1", "a 2\r\nb 2"},
                   "  a 1\n  b 1\n\n  a 2\n  b 2\n"},
        StatusCase{"TextAgainAfterAClear", false, Steps{"x", "", "x"}, "  x\n\n  x\n"},
        StatusCase{"TerminalRewritesProgressInPlace", true, Steps{Progress(256, 0), Progress(256, 7), Success()},
                   "  256 Bytes to program\n  [..............................]   0 % of 256 bytes"
                   "\r  [##............................]   7 % of 256 bytes\x1b[K"
                   "\r  [##############################] 100 % of 256 bytes\x1b[K\n\n"
                   "\x1b[32m  Update was succesful.\x1b[0m\n"},
        // The bar and the colour follow the figures, whatever the words.
        StatusCase{"BarFollowsTheFiguresNotTheWords", true,
                   Steps{Shown{"Writing\r\n0 done", {StatusKind::Progress, 0, 256, 0}},
                         Shown{"Writing\r\n7 done", {StatusKind::Progress, 17, 256, 7}},
                         Shown{"All done.", {StatusKind::Success}}},
                   "  Writing\n  [..............................]   0 % of 256 bytes"
                   "\r  [##............................]   7 % of 256 bytes\x1b[K"
                   "\r  [##############################] 100 % of 256 bytes\x1b[K\n\n"
                   "\x1b[32m  All done.\x1b[0m\n"},
        // The text family checks the checksum after the last record: the full
        // bar then leads the success text.
        StatusCase{"FullBarLeadsTheSuccessAfterTheChecksum", true,
                   Steps{Progress(256, 0), Progress(256, 99), LoadString(IDS_CHECKSUM), Success()},
                   "  256 Bytes to program\n  [..............................]   0 % of 256 bytes"
                   "\r  [#############################.]  99 % of 256 bytes\x1b[K\n\n"
                   "  Calculating checksum...\n\n"
                   "  [##############################] 100 % of 256 bytes\n"
                   "\x1b[32m  Update was succesful.\x1b[0m\n"},
        StatusCase{"ProgressWordsWithoutFiguresArePlain", true,
                   Steps{FormatString(IDS_PROGRESS, 256, 0), LoadString(IDS_SUCCESS)},
                   "  256 Bytes to program\n  programming  ... 0 %\n\n  Update was succesful.\n"}),
    CaseName());

std::int64_t g_nFakeNowMs = 0;

// On a terminal the bar tells the time left from the pace so far.
TEST_F(ConsoleViewTest, TerminalBarShowsTheTimeLeft) {
  m_view.emplace(m_loop, m_out, ConsoleSetup{false, true, -1, -1, [] { return g_nFakeNowMs; }});
  m_view->Create();
  g_nFakeNowMs = 1000;
  m_view->SetStatus(Progress(41472, 0).text, Progress(41472, 0).figures);
  g_nFakeNowMs += 30 * 1000;
  m_view->SetStatus(Progress(41472, 25).text, Progress(41472, 25).figures);
  const std::string out = Output();
  EXPECT_NE(out.find("\r  [#######.......................]  25 % of 41472 bytes, 1:30 left\x1b[K"), std::string::npos)
      << out;
  // The bar and the figures never put a line end into the rewritten line.
  EXPECT_EQ(out.find('\n', out.find('\r')), std::string::npos);
}

TEST_F(ConsoleViewTest, ProgressAfterABoxStartsAFreshBlock) {
  CConsoleView& view = MakeView(false);
  view.SetStatus(Progress(256, 0).text, Progress(256, 0).figures);
  view.MessageBox("note", "", MB_OK);
  view.SetStatus(Progress(256, 1).text, Progress(256, 1).figures);
  EXPECT_EQ(Output(),
            "  256 Bytes to program\n  programming  ... 0 %\n\nnote\n  OK -> OK\n\n"
            "  256 Bytes to program\n  programming  ... 1 %\n");
}

TEST_F(ConsoleViewTest, TitleIsAHeadingOnce) {
  CConsoleView& view = MakeView(false);
  view.SetTitle("Update KV-TEST01");
  view.SetTitle("Update KV-TEST01");
  view.SetStatusText("ready");
  EXPECT_EQ(Output(), "Update KV-TEST01\n================\n\n  ready\n");
}

TEST_F(ConsoleViewTest, BeepsOnlyOnATerminal) {
  MakeView(false, false).Beep(MB_ICONERROR);
  EXPECT_EQ(Output(), "");
  MakeView(false, true).Beep(MB_ICONERROR);
  EXPECT_EQ(Output(), "\a");
}

TEST_F(ConsoleViewTest, VisibleBetweenShowAndDestroy) {
  CConsoleView view(m_loop, m_out, ConsoleSetup{});
  view.Create();
  EXPECT_FALSE(view.IsVisible());
  view.Show();
  EXPECT_TRUE(view.IsVisible());
  view.Destroy();
  EXPECT_FALSE(view.IsVisible());
}

// --- Buttons ----------------------------------------------------------------

TEST_F(ConsoleViewTest, InteractiveHintsOnlyWhenNextBecomesEnabled) {
  CConsoleView& view = MakeView(true);
  view.EnableButton(IDOK, true);
  view.EnableButton(IDOK, true);
  view.EnableButton(IDCANCEL, true);
  EXPECT_EQ(Output(), std::string(NEXT_HINT) + "\n");
  view.EnableButton(IDOK, false);
  view.EnableButton(IDOK, true);
  EXPECT_EQ(Output(), std::string(NEXT_HINT) + "\n\n" + NEXT_HINT + "\n");
  EXPECT_EQ(TakePosted(m_loop), V{});
}

TEST_F(ConsoleViewTest, ScriptExitsWhereNextWouldBeOffered) {
  CConsoleView& view = MakeView(false);
  view.EnableButton(IDOK, false);
  EXPECT_EQ(TakePosted(m_loop), V{});
  view.EnableButton(IDOK, true);
  EXPECT_EQ(TakePosted(m_loop), V{"Exit"});
  EXPECT_EQ(Output(), "");
}

TEST_F(ConsoleViewTest, ScriptExitWaitsForTheExitButton) {
  // An Exit posted while Exit is disabled would be dropped by the session.
  CConsoleView& view = MakeView(false);
  view.EnableButton(IDCANCEL, false);
  view.EnableButton(IDOK, true);
  EXPECT_EQ(TakePosted(m_loop), V{});
  view.EnableButton(IDCANCEL, true);
  EXPECT_EQ(TakePosted(m_loop), V{"Exit"});
  view.EnableButton(IDCANCEL, true);
  EXPECT_EQ(TakePosted(m_loop), V{});
}

TEST_F(ConsoleViewTest, EscGoesToTheSessionAndQIsTheExitButton) {
  CConsoleView& view = MakeView(true);
  // Esc and q in separate reads: together they would be Alt-q.
  for (const char* pszKeys : {"\x1b", "q"}) view.OnKeyBytes(pszKeys);
  view.EnableButton(IDCANCEL, false);
  for (const char* pszKeys : {"\x1b", "q\r"}) view.OnKeyBytes(pszKeys);
  EXPECT_EQ(TakePosted(m_loop), (V{"Escape", "Exit", "Escape", "Return"}));
}

// Ctrl-C ends the program from any state as Exit would: an abort where the
// window aborts, then Exit once the session is idle; asked again, nothing new.
TEST_F(ConsoleViewTest, CtrlCAbortsThenExitsOnceIdle) {
  struct Case {
    const char* name;
    bool bNext;
    bool bExit;
    V atOnce;
  };
  const Case cases[] = {
      {"idle", true, true, V{"Exit"}},
      {"connecting", false, true, V{"Exit"}},
      {"programming", false, false, V{"Escape"}},
  };
  for (const Case& c : cases) {
    CConsoleView& view = MakeView(true);
    view.EnableButton(IDOK, c.bNext);
    view.EnableButton(IDCANCEL, c.bExit);
    TakePosted(m_loop);
    view.OnKeyBytes("\x03");
    view.OnKeyBytes("\x03");
    EXPECT_EQ(TakePosted(m_loop), c.atOnce) << c.name;
    if (c.bNext) continue;
    // The aborted attempt winds down: Exit comes back, then Next.
    view.EnableButton(IDCANCEL, true);
    EXPECT_EQ(TakePosted(m_loop), V{}) << c.name;
    view.EnableButton(IDOK, true);
    EXPECT_EQ(TakePosted(m_loop), V{"Exit"}) << c.name;
    // A box shown on the way out answers itself with its safe choice.
    EXPECT_EQ(view.MessageBox("Programming aborted !", "Update", MB_RETRYCANCEL), IDCANCEL) << c.name;
    EXPECT_EQ(view.ChoosePort({"COM1"}, 0), -1) << c.name;
  }
}

TEST_F(ConsoleViewTest, ExitSignalFromThePipeEndsLikeCtrlC) {
  CKeyPipe signals;
  CPollMessageLoop loop;
  CConsoleView view(loop, m_out, ConsoleSetup{false, false, -1, signals.ReadFd()});
  view.Create();
  view.Show();
  view.EnableButton(IDOK, false);
  ASSERT_TRUE(signals.Write("\x01"));
  loop.WaitMessage();
  EXPECT_EQ(TakePosted(loop), V{"Exit"});
}

// --- Message boxes ----------------------------------------------------------

struct ScriptBoxCase {
  const char* name;
  std::string text;
  UINT nType;
  int nAnswer;
  std::string output;
};

class ScriptBox : public ConsoleViewTest, public ::testing::WithParamInterface<ScriptBoxCase> {};

TEST_P(ScriptBox, TakesTheSafestChoice) {
  const ScriptBoxCase& c = GetParam();
  EXPECT_EQ(MakeView(false).MessageBox(c.text, "Update", c.nType), c.nAnswer);
  EXPECT_EQ(Output(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ScriptBox,
    ::testing::Values(
        ScriptBoxCase{"RetryCancelGivesCancel", LoadString(IDS_PORT_IN_USE), MB_RETRYCANCEL | MB_ICONERROR, IDCANCEL,
                      "[error] Update: The selected COM Port is in use by another program !\n"
                      "  Retry / Cancel -> Cancel\n"},
        ScriptBoxCase{"OkGivesOk", LoadString(IDS_ERR_NAK), MB_OK | MB_ICONWARNING, IDOK,
                      "[warning] Update: Programming Error (NAK) !\n  OK -> OK\n"},
        ScriptBoxCase{"InformationTag", "done", MB_OK | MB_ICONINFORMATION, IDOK, "[info] Update: done\n  OK -> OK\n"},
        ScriptBoxCase{"LinesOfTheText", LoadString(IDS_NO_CONNECTION), MB_OK, IDOK,
                      "Update: No connection.\n  Press 'Next' to contiue or 'Exit'  to quit.\n  OK -> OK\n"}),
    CaseName());

TEST_F(ConsoleViewTest, ScriptBoxNeverReadsTheKeys) {
  CKeyPipe keys;
  ASSERT_TRUE(keys.Write("r"));
  EXPECT_EQ(MakeView(false, false, keys.ReadFd()).MessageBox("x", "Update", MB_RETRYCANCEL), IDCANCEL);
}

struct AskBoxCase {
  const char* name;
  UINT nType;
  std::string keys;  // then the end of input
  int nAnswer;
};

class AskBox : public ConsoleViewTest, public ::testing::WithParamInterface<AskBoxCase> {};

TEST_P(AskBox, AnswersFromTheKeys) {
  const AskBoxCase& c = GetParam();
  CKeyPipe keys;
  ASSERT_TRUE(keys.Write(c.keys));
  keys.CloseWrite();
  EXPECT_EQ(MakeView(true, false, keys.ReadFd()).MessageBox("text", "Update", c.nType | MB_ICONERROR), c.nAnswer);
}

INSTANTIATE_TEST_SUITE_P(Keys, AskBox,
                         ::testing::Values(AskBoxCase{"R", MB_RETRYCANCEL, "r", IDRETRY},
                                           AskBoxCase{"UpperR", MB_RETRYCANCEL, "R", IDRETRY},
                                           AskBoxCase{"EnterIsRetry", MB_RETRYCANCEL, "\r", IDRETRY},
                                           AskBoxCase{"C", MB_RETRYCANCEL, "c", IDCANCEL},
                                           AskBoxCase{"Esc", MB_RETRYCANCEL, "\x1b", IDCANCEL},
                                           AskBoxCase{"CtrlC", MB_RETRYCANCEL, "\x03", IDCANCEL},
                                           AskBoxCase{"OtherKeysAndArrowsWait", MB_RETRYCANCEL, "xq\x1b[Ar", IDRETRY},
                                           AskBoxCase{"EndOfInputCancels", MB_RETRYCANCEL, "", IDCANCEL},
                                           AskBoxCase{"OkByEnter", MB_OK, "\n", IDOK},
                                           AskBoxCase{"OkByEsc", MB_OK, "\x1b", IDOK},
                                           AskBoxCase{"OkAtEndOfInput", MB_OK, "", IDOK}),
                         CaseName());

TEST_F(ConsoleViewTest, AskedBoxShowsKeysAndAnswer) {
  CKeyPipe keys;
  ASSERT_TRUE(keys.Write("r"));
  MakeView(true, false, keys.ReadFd()).MessageBox(LoadString(IDS_PORT_IN_USE), "Update", MB_RETRYCANCEL | MB_ICONERROR);
  EXPECT_EQ(Output(),
            "[error] Update: The selected COM Port is in use by another program !\n"
            "  Retry (r, Enter) / Cancel (c, Esc) ? -> Retry\n");
}

// --- Port chooser -----------------------------------------------------------

const V PORTS = {"Communication Port (COM1)", "Communication Port (COM2)"};

struct ScriptPortCase {
  const char* name;
  V entries;
  int nSel;
  int nChosen;
  std::string taken;  // the last line
};

class ScriptPort : public ConsoleViewTest, public ::testing::WithParamInterface<ScriptPortCase> {};

TEST_P(ScriptPort, CancelsWithAHintToNameThePort) {
  const ScriptPortCase& c = GetParam();
  EXPECT_EQ(MakeView(false).ChoosePort(c.entries, c.nSel), c.nChosen);
  const std::string out = Output();
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.taken);
}

// Nobody can answer in a script, and a guessed port could be the wrong device.
const std::string SCRIPT_CANCEL = "  -> Cancel (no one to choose in a script: give the port with -comN, e.g. -com1)\n";

INSTANTIATE_TEST_SUITE_P(Choices, ScriptPort,
                         ::testing::Values(ScriptPortCase{"Preselected", PORTS, 1, -1, SCRIPT_CANCEL},
                                           ScriptPortCase{"NonePreselected", PORTS, -1, -1, SCRIPT_CANCEL},
                                           ScriptPortCase{"PreselectionPastTheEnd", PORTS, 2, -1, SCRIPT_CANCEL},
                                           ScriptPortCase{"NoPorts", V{}, 0, -1, SCRIPT_CANCEL}),
                         CaseName());

TEST_F(ConsoleViewTest, ChooserListsThePortsNumberedFromOne) {
  MakeView(false).ChoosePort(PORTS, 1);
  EXPECT_EQ(Output(),
            "Update - choose serial interface\n"
            "Please choose the serial port for the Update process:\n"
            "    1  Communication Port (COM1)\n"
            "  * 2  Communication Port (COM2)\n" +
                SCRIPT_CANCEL);
}

struct AskPortCase {
  const char* name;
  std::string keys;  // then the end of input
  int nSel;
  int nChosen;
  std::string said;  // a line the view printed on the way, if any
};

class AskPort : public ConsoleViewTest, public ::testing::WithParamInterface<AskPortCase> {};

TEST_P(AskPort, ReadsANumber) {
  const AskPortCase& c = GetParam();
  CKeyPipe keys;
  ASSERT_TRUE(keys.Write(c.keys));
  keys.CloseWrite();
  EXPECT_EQ(MakeView(true, false, keys.ReadFd()).ChoosePort(PORTS, c.nSel), c.nChosen);
  EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AskPort,
    ::testing::Values(AskPortCase{"Number", "2\r", -1, 1, "-> 2  Communication Port (COM2)\n"},
                      AskPortCase{"EnterTakesThePreselection", "\r", 0, 0, "(Enter = 1, q or Esc = cancel): \n"},
                      AskPortCase{"EnterWithoutSelectionAsksAgain", "\r1\r", -1, 0,
                                  "  You have to select a Communication Port !\nPort number"},
                      AskPortCase{"OutOfRangeAsksAgain", "9\r0\r2\n", -1, 1, "  Enter a number from 1 to 2.\n"},
                      AskPortCase{"Backspace",
                                  "3\x7f"
                                  "1\r",
                                  -1, 0, ": 1\n"},
                      AskPortCase{"QCancels", "q", 0, -1, "-> Cancel\n"},
                      AskPortCase{"EscCancels", "1\x1b", 0, -1, "-> Cancel\n"},
                      AskPortCase{"ArrowIsNoEsc", "\x1b[B2\r", 0, 1, "-> 2  "},
                      AskPortCase{"EndOfInputCancels", "2", 0, -1, "-> Cancel\n"}),
    CaseName());

}  // namespace

// --- Standard error ---------------------------------------------------------

// Warnings and errors are diagnostics: a script that keeps standard output
// as the status finds them apart, named by the program; the status and the
// other boxes stay on standard output.
class SplitStreams : public ::testing::Test {
 protected:
  CConsoleView& MakeView(bool bErrTerminal) {
    ConsoleSetup setup{false, false, -1, -1, StoppedClockMs};
    setup.bErrTerminal = bErrTerminal;
    setup.programName = "kelvora-update-r7";
    m_view.emplace(m_loop, m_out, m_err, setup);
    m_view->Create();
    m_view->Show();
    return *m_view;
  }

  CVirtualMessageLoop m_loop;
  std::ostringstream m_out;
  std::ostringstream m_err;
  std::optional<CConsoleView> m_view;
};

TEST_F(SplitStreams, WarningsAndErrorsGoToTheErrorStreamNamedByTheProgram) {
  CConsoleView& view = MakeView(false);
  view.SetStatusText(GREETING);
  view.MessageBox(LoadString(IDS_PORT_IN_USE), "Update", MB_RETRYCANCEL | MB_ICONERROR);
  view.MessageBox("note", "Update", MB_OK | MB_ICONINFORMATION);
  view.MessageBox(LoadString(IDS_ERR_NAK), "Update", MB_OK | MB_ICONWARNING);
  view.SetStatusText(LoadString(IDS_NO_CONNECTION));
  view.Destroy();
  EXPECT_EQ(m_out.str(),
            "  kelvora electronic\n  Update device firmware\n\n[info] Update: note\n  OK -> OK\n\n"
            "  No connection.\n  Press 'Next' to contiue or 'Exit'  to quit.\n");
  EXPECT_EQ(m_err.str(),
            "\nkelvora-update-r7: [error] Update: The selected COM Port is in use by another program !\n"
            "  Retry / Cancel -> Cancel\n"
            "\nkelvora-update-r7: [warning] Update: Programming Error (NAK) !\n  OK -> OK\n");
}

TEST_F(SplitStreams, ColoursFollowTheStreamTheBoxGoesTo) {
  MakeView(true).MessageBox("x", "Update", MB_OK | MB_ICONERROR);
  EXPECT_EQ(m_err.str(), "kelvora-update-r7: \x1b[31m[error] Update: x\x1b[0m\n  OK -> OK\n");
  EXPECT_EQ(m_out.str(), "");
}
