// The update window on a console: the title and every status as lines on an
// output stream, buttons as keys, message boxes and the port chooser as
// questions at the keys, or answered by themselves when a script runs us.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/PollMessageLoop.h"
#include "session/UpdateView.h"
#include "ui/console/ConsoleKeys.h"
#include "ui/console/RawTerminal.h"

struct ConsoleSetup {
  bool bInteractive = false;           // a person answers at nKeyFd; else a script runs us and nothing is read
  bool bOutTerminal = false;           // out is a terminal: progress rewrites its line, beeps sound
  int nKeyFd = -1;                     // where keys come from; a terminal there is put into raw mode
  int nSignalFd = -1;                  // readable when Ctrl-C, SIGTERM or SIGHUP asked us to end (ExitSignals.h)
  std::int64_t (*pNowMs)() = nullptr;  // the clock of the time left; nullptr: the monotonic clock
  bool bErrTerminal = false;           // the error stream is a terminal: its boxes get colours
  std::string programName{};           // names the program before a box on the error stream; empty: nothing
};

inline constexpr const char* NEXT_HINT = "Press Enter for Next, q or Ctrl-C to exit.";

class CConsoleView final : public IUpdateView {
 public:
  // Posts to loop and, when interactive, watches the keys with it while the
  // window is shown. The status goes to out; boxes with a warning or an
  // error go to err, as a program's diagnostics do.
  CConsoleView(CPollMessageLoop& loop, std::ostream& out, std::ostream& err, const ConsoleSetup& setup);
  // Posts to loop; keys reach the view only through OnKeyBytes and the
  // questions' own reads.
  CConsoleView(IMessageLoop& loop, std::ostream& out, std::ostream& err, const ConsoleSetup& setup);
  // The same with everything on out.
  CConsoleView(CPollMessageLoop& loop, std::ostream& out, const ConsoleSetup& setup)
      : CConsoleView(loop, out, out, setup) {}
  CConsoleView(IMessageLoop& loop, std::ostream& out, const ConsoleSetup& setup)
      : CConsoleView(loop, out, out, setup) {}
  ~CConsoleView() override;
  CConsoleView(const CConsoleView&) = delete;
  CConsoleView& operator=(const CConsoleView&) = delete;

  void Create() override;
  void Show() override;
  void Destroy() override;
  bool IsVisible() const override { return m_bVisible; }

  void SetTitle(const std::string& title) override;
  void SetIcon(UINT /*nIconId*/) override {}
  void SetStatusFont(const FontDesc& /*font*/) override {}
  void SetStatus(const std::string& text, const StatusFigures& figures) override;
  void EnableButton(int nId, bool bEnable) override;
  void FocusButton(int /*nId*/) override {}
  void FocusWindow() override {}  // the terminal's keys reach the session wherever it is

  int MessageBox(const std::string& text, const std::string& caption, UINT nType) override;
  int ChoosePort(const std::vector<std::string>& entries, int nSel) override;

  void SetWaitCursor(bool /*bWait*/) override {}
  void Beep(UINT nType) override;

  // Posts what keys typed while the window runs mean.
  void OnKeyBytes(std::string_view bytes);
  // Ends the program as Exit would, from wherever it is: an abort where the
  // window would abort, then Exit once the session is idle again. Questions
  // from then on answer themselves with their safe choice.
  void RequestExit();
  bool WatchingKeys() const { return m_bWatching; }

 private:
  void OnKeysReadable();
  void OnSignalReadable();
  bool ExitSignalCame() const;
  void StopWatching();
  void PostExitWhenIdle();

  // Output.
  void ShowStep();
  std::string StatusLine(std::size_t i) const;  // line i of the status as shown
  bool IsProgress() const {                     // the status is programming's progress
    return m_figures.kind == StatusKind::Progress && m_figures.nPercent >= 0 && m_figures.nPercent <= 100;
  }
  const char* Colour(const char* pszCode) const;  // nothing unless out is a terminal
  bool FinishProgressBar();                       // a terminal's bar at 100 % before the success text
  void NoteBar();                                 // remembers the bar that a progress status drew
  bool ErrTerminal() const;                       // the error stream is a terminal
  std::int64_t NowMs() const;
  void Paragraph();                  // ends an open line and leaves an empty one before what follows
  void Paragraph(std::ostream& os);  // the same, the empty line on os
  void CloseLine();
  void Flush();

  // Questions.
  void WriteBoxText(std::ostream& to, const std::string& text, const std::string& caption, UINT nType, bool bColour,
                    bool bNamed) const;
  std::optional<Key> NextKey();  // blocks; nothing at the end of input
  void StartQuestion();
  int AskBox(UINT nButtons);
  int AskPort(const std::vector<std::string>& entries, int nSel);
  std::optional<std::string> ReadNumber();  // nothing when cancelled

  IMessageLoop& m_loop;
  CPollMessageLoop* m_pWatcher = nullptr;
  std::ostream& m_out;
  std::ostream& m_err;
  ConsoleSetup m_setup;
  CRawTerminal m_raw;

  bool m_bVisible = false;
  bool m_bWatching = false;
  bool m_bNextEnabled = false;
  bool m_bExitEnabled = true;  // as the window's template creates it
  bool m_bExitWanted = false;  // script mode: exit once Exit is enabled
  bool m_bEnding = false;      // RequestExit: exit whenever the session is idle

  std::string m_title;
  std::vector<std::string> m_status;  // lines of the last status
  StatusFigures m_figures;            // what the last status stands for
  bool m_bAnyOutput = false;
  bool m_bStatusLast = false;           // nothing printed since the status
  bool m_bLineOpen = false;             // terminal: the cursor stands at the end of the status
  std::int64_t m_nProgressStartMs = 0;  // when programming showed its first percentage
  int m_nLastTenth = -1;                // a log shows each tenth of the progress once
  bool m_bBarShown = false;             // terminal: the attempt drew a progress bar
  bool m_bBarLineOpen = false;          // terminal: the cursor stands at the end of that bar
  StatusFigures m_lastProgress;         // what the bar last showed

  std::deque<Key> m_pendingKeys;  // read but not yet used by a question
};
