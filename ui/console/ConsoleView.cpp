#include "ui/console/ConsoleView.h"

#include <array>
#include <cstddef>
#include <iomanip>

#include "platform/system/ExitSignals.h"
#include "platform/system/MonotonicClock.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "ui/console/ConsoleInput.h"
#include "ui/console/ConsoleText.h"

namespace {

constexpr std::size_t MAX_NUMBER_DIGITS = 4;

// Terminal colours; a log or a pipe gets none.
constexpr const char* BOLD = "\x1b[1m";
constexpr const char* RED = "\x1b[31m";
constexpr const char* YELLOW = "\x1b[33m";
constexpr const char* GREEN = "\x1b[32m";
constexpr const char* PLAIN = "\x1b[0m";

const char* IconColour(UINT nType) {
  switch (nType & MB_ICON_MASK) {
    case MB_ICONERROR:
      return RED;
    case MB_ICONWARNING:
      return YELLOW;
    default:
      return "";
  }
}

const char* IconTag(UINT nType) {
  switch (nType & MB_ICON_MASK) {
    case MB_ICONERROR:
      return "[error] ";
    case MB_ICONWARNING:
      return "[warning] ";
    case MB_ICONINFORMATION:
      return "[info] ";
    default:
      return "";
  }
}

const char* AnswerName(int nAnswer) {
  switch (nAnswer) {
    case IDRETRY:
      return "Retry";
    case IDCANCEL:
      return "Cancel";
    default:
      return "OK";
  }
}

}  // namespace

CConsoleView::CConsoleView(CPollMessageLoop& loop, std::ostream& out, std::ostream& err, const ConsoleSetup& setup)
    : m_loop(loop), m_pWatcher(&loop), m_out(out), m_err(err), m_setup(setup) {
  // A request to end counts from the start, before the window shows.
  if (m_setup.nSignalFd >= 0) m_pWatcher->WatchFd(m_setup.nSignalFd, [this] { OnSignalReadable(); });
}

CConsoleView::CConsoleView(IMessageLoop& loop, std::ostream& out, std::ostream& err, const ConsoleSetup& setup)
    : m_loop(loop), m_out(out), m_err(err), m_setup(setup) {}

CConsoleView::~CConsoleView() {
  StopWatching();
  if (m_pWatcher != nullptr && m_setup.nSignalFd >= 0) m_pWatcher->UnwatchFd(m_setup.nSignalFd);
  m_raw.Leave();
}

void CConsoleView::Create() {
  m_bVisible = false;
  m_bNextEnabled = false;
  m_bExitEnabled = true;
  m_bExitWanted = false;
  m_bEnding = false;
  if (m_setup.bInteractive) m_raw.Enter(m_setup.nKeyFd);
}

void CConsoleView::Show() {
  m_bVisible = true;
  if (!m_setup.bInteractive || m_pWatcher == nullptr || m_setup.nKeyFd < 0 || m_bWatching) return;
  m_pWatcher->WatchFd(m_setup.nKeyFd, [this] { OnKeysReadable(); });
  m_bWatching = true;
}

void CConsoleView::Destroy() {
  StopWatching();
  m_raw.Leave();
  CloseLine();
  Flush();
  m_bVisible = false;
}

void CConsoleView::SetTitle(const std::string& title) {
  if (title == m_title) return;
  m_title = title;
  Paragraph();
  m_out << Colour(BOLD) << title << Colour(PLAIN) << '\n' << std::string(title.size(), '=') << '\n';
  Flush();
}

void CConsoleView::SetStatus(const std::string& text, const StatusFigures& figures) {
  std::vector<std::string> lines = TextLines(text);
  if (lines == m_status) return;
  const bool bStep = m_bStatusLast && IsProgressStep(m_status, lines);
  m_status = std::move(lines);
  m_figures = figures;
  if (m_status.empty()) return;
  if (bStep) {
    ShowStep();
    return;
  }
  if (IsProgress()) {
    m_nProgressStartMs = NowMs();
    m_nLastTenth = m_figures.nPercent / 10;
  }
  const bool bUnderBar = m_figures.kind == StatusKind::Success && FinishProgressBar();
  if (!bUnderBar) Paragraph();
  const bool bSuccess = m_figures.kind == StatusKind::Success;
  m_out << Colour(bSuccess ? GREEN : "");
  for (std::size_t i = 0; i < m_status.size(); ++i) {
    m_out << "  " << StatusLine(i);
    if (i + 1 < m_status.size() || !m_setup.bOutTerminal) m_out << '\n';
  }
  m_out << Colour(bSuccess ? PLAIN : "");
  m_bLineOpen = m_setup.bOutTerminal;
  m_bStatusLast = true;
  NoteBar();
  Flush();
}

// Only a counter moved on: a terminal sees its line change in place; a log
// gets no countdown steps and a percentage once per tenth.
void CConsoleView::ShowStep() {
  if (m_bLineOpen) {
    m_out << "\r  " << StatusLine(m_status.size() - 1) << "\x1b[K";
    NoteBar();
    Flush();
    return;
  }
  if (!IsProgress() || m_figures.nPercent / 10 == m_nLastTenth) return;
  m_nLastTenth = m_figures.nPercent / 10;
  m_out << "  " << m_status.back() << '\n';
  Flush();
}

std::string CConsoleView::StatusLine(std::size_t i) const {
  if (!IsProgress() || !m_setup.bOutTerminal || i + 1 != m_status.size()) return m_status[i];
  const ProgressFigures progress{m_figures.nTotal, m_figures.nPercent};
  return ProgressBarLine(progress, TimeLeftMs(NowMs() - m_nProgressStartMs, progress.nPercent));
}

// The session shows its last percentage before the last records go out, so
// a bar would end short of 100 % on a device that was updated. Still on its
// line, the bar is drawn full in place; after a status in between (the
// checksum), the full bar leads the success text. True when the success
// text is to follow the bar without an empty line.
bool CConsoleView::FinishProgressBar() {
  if (!m_bBarShown) return false;
  m_bBarShown = false;
  const std::string bar = ProgressBarLine({m_lastProgress.nTotal, 100}, -1);
  if (m_bBarLineOpen) {
    m_out << "\r  " << bar << "\x1b[K";
    return false;
  }
  Paragraph();
  m_out << "  " << bar << '\n';
  return true;
}

void CConsoleView::NoteBar() {
  if (!IsProgress() || !m_setup.bOutTerminal) return;
  m_bBarShown = true;
  m_bBarLineOpen = true;
  m_lastProgress = m_figures;
}

const char* CConsoleView::Colour(const char* pszCode) const { return m_setup.bOutTerminal ? pszCode : ""; }

bool CConsoleView::ErrTerminal() const { return &m_err == &m_out ? m_setup.bOutTerminal : m_setup.bErrTerminal; }

std::int64_t CConsoleView::NowMs() const { return m_setup.pNowMs != nullptr ? m_setup.pNowMs() : MonotonicMs(); }

void CConsoleView::EnableButton(int nId, bool bEnable) {
  if (nId == IDCANCEL) {
    m_bExitEnabled = bEnable;
    PostExitWhenIdle();
    return;
  }
  if (nId != IDOK) return;
  const bool bWasEnabled = m_bNextEnabled;
  m_bNextEnabled = bEnable;
  m_bExitWanted = false;
  if (!bEnable) return;
  if (!m_setup.bInteractive) {
    // A script runs one attempt: where a person would choose Next or Exit,
    // the session is idle and we exit.
    m_bExitWanted = true;
  } else if (!bWasEnabled && !m_bEnding) {
    Paragraph();
    m_out << NEXT_HINT << '\n';
    Flush();
  }
  PostExitWhenIdle();
}

void CConsoleView::PostExitWhenIdle() {
  if ((!m_bExitWanted && !m_bEnding) || !m_bExitEnabled || !m_bNextEnabled) return;
  m_bExitWanted = false;
  m_loop.PostMessage(Message{WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0});
}

void CConsoleView::RequestExit() {
  if (m_bEnding) return;
  m_bEnding = true;
  if (m_bNextEnabled && m_bExitEnabled) {
    PostExitWhenIdle();
  } else {
    // An attempt runs: abort it; the idle session then exits.
    m_loop.PostMessage(ExitRequestMessage(m_bExitEnabled));
  }
}

void CConsoleView::Beep(UINT /*nType*/) {
  if (!m_setup.bOutTerminal) return;
  m_out << '\a';
  Flush();
}

int CConsoleView::MessageBox(const std::string& text, const std::string& caption, UINT nType) {
  const UINT nButtons = nType & MB_BUTTONS_MASK;
  // A warning or an error is a diagnostic: a script that keeps the status
  // apart from them finds it on the error stream, named by the program.
  const bool bAlarm = *IconColour(nType) != '\0';
  std::ostream& os = bAlarm ? m_err : m_out;
  if (bAlarm) m_bBarShown = false;  // the attempt failed: its bar stays where it stopped
  const bool bAsk = m_setup.bInteractive && !m_bEnding;
  // A person asked at the keys must see the question where the status is,
  // when the error stream goes to a file.
  const bool bEcho = bAlarm && bAsk && &os != &m_out && !m_setup.bErrTerminal;
  Paragraph(os);
  WriteBoxText(os, text, caption, nType, bAlarm && ErrTerminal(), bAlarm);
  std::ostream& person = bEcho ? m_out : os;
  if (bEcho) {
    os.flush();
    m_out << '\n';
    WriteBoxText(m_out, text, caption, nType, m_setup.bOutTerminal, false);
  }

  int nAnswer = nButtons == MB_OK ? IDOK : IDCANCEL;  // the safe choice
  if (bAsk) {
    person << (nButtons == MB_RETRYCANCEL ? "  Retry (r, Enter) / Cancel (c, Esc) ? "
               : nButtons == MB_OKCANCEL  ? "  OK (o) / Cancel (c, Enter, Esc) ? "
                                          : "  OK (Enter) ? ");
    person.flush();
    nAnswer = AskBox(nButtons);
  } else {
    os << (nButtons == MB_RETRYCANCEL ? "  Retry / Cancel " : nButtons == MB_OKCANCEL ? "  OK / Cancel " : "  OK ");
  }
  person << "-> " << AnswerName(nAnswer) << '\n';
  if (bEcho) os << "  -> " << AnswerName(nAnswer) << '\n';
  person.flush();
  os.flush();
  return nAnswer;
}

// The box's tag, caption and text; bNamed puts the program's name first, as
// a diagnostic on the error stream has it.
void CConsoleView::WriteBoxText(std::ostream& to, const std::string& text, const std::string& caption, UINT nType,
                                bool bColour, bool bNamed) const {
  const std::vector<std::string> lines = TextLines(text);
  if (bNamed && !m_setup.programName.empty()) to << m_setup.programName << ": ";
  to << (bColour ? IconColour(nType) : "") << IconTag(nType);
  if (!caption.empty()) to << caption << ": ";
  to << (lines.empty() ? std::string() : lines.front()) << (bColour ? PLAIN : "") << '\n';
  for (std::size_t i = 1; i < lines.size(); ++i) to << "  " << lines[i] << '\n';
}

int CConsoleView::AskBox(UINT nButtons) {
  StartQuestion();
  for (;;) {
    const std::optional<Key> key = NextKey();
    if (!key) return nButtons == MB_OK ? IDOK : IDCANCEL;
    const char c = key->code == KeyCode::Char ? static_cast<char>(key->ch | 0x20) : '\0';  // lower case
    const bool bEnter = key->code == KeyCode::Enter;
    const bool bBack = key->code == KeyCode::Escape;
    if (nButtons == MB_OK) {
      if (bEnter || bBack || c == 'o') return IDOK;
    } else if (nButtons == MB_OKCANCEL) {
      // Enter takes the default, Cancel: agreeing needs its own key.
      if (c == 'o') return IDOK;
      if (bEnter || bBack || c == 'c') return IDCANCEL;
    } else if (bEnter || c == 'r') {
      return IDRETRY;
    } else if (bBack || c == 'c') {
      return IDCANCEL;
    }
  }
}

int CConsoleView::ChoosePort(const std::vector<std::string>& entries, int nSel) {
  if (nSel < 0 || static_cast<std::size_t>(nSel) >= entries.size()) nSel = -1;
  Paragraph();
  m_out << dlg::PORT_CAPTION << '\n' << dlg::PORT_PROMPT.text << '\n';
  const int nWidth = static_cast<int>(std::to_string(entries.size()).size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    m_out << (static_cast<int>(i) == nSel ? "  * " : "    ") << std::setw(nWidth) << i + 1 << "  " << entries[i]
          << '\n';
  }
  if (entries.empty()) m_out << "    (no ports)\n";

  // A script cannot answer: guessing a port could write to the wrong device.
  const int nChosen = m_setup.bInteractive && !m_bEnding ? AskPort(entries, nSel) : -1;
  if (!m_setup.bInteractive) {
    m_out << "  -> Cancel (no one to choose in a script: give the port with -comN, e.g. -com1)\n";
  } else if (nChosen < 0) {
    m_out << "  -> Cancel\n";
  } else {
    m_out << "  -> " << nChosen + 1 << "  " << entries[static_cast<std::size_t>(nChosen)] << '\n';
  }
  Flush();
  return nChosen;
}

int CConsoleView::AskPort(const std::vector<std::string>& entries, int nSel) {
  StartQuestion();
  for (;;) {
    m_out << "Port number (";
    if (nSel >= 0) m_out << "Enter = " << nSel + 1 << ", ";
    m_out << "q or Esc = cancel): ";
    Flush();
    const std::optional<std::string> typed = ReadNumber();
    if (!typed) return -1;
    if (typed->empty()) {
      if (nSel >= 0) return nSel;
      m_out << "  " << LoadString(IDS_SELECT_PORT) << '\n';
      continue;
    }
    const int n = std::stoi(*typed);
    if (n >= 1 && static_cast<std::size_t>(n) <= entries.size()) return n - 1;
    if (entries.empty()) {
      m_out << "  There is no port to choose.\n";
    } else {
      m_out << "  Enter a number from 1 to " << entries.size() << ".\n";
    }
  }
}

std::optional<std::string> CConsoleView::ReadNumber() {
  std::string typed;
  // A terminal shows the digits as they are typed; a log gets the line once.
  auto endLine = [&] {
    if (!m_setup.bOutTerminal) m_out << typed;
    m_out << '\n';
  };
  for (;;) {
    const std::optional<Key> key = NextKey();
    if (!key || key->code == KeyCode::Escape || (key->code == KeyCode::Char && (key->ch == 'q' || key->ch == 'Q'))) {
      endLine();
      return std::nullopt;
    }
    if (key->code == KeyCode::Enter) {
      endLine();
      return typed;
    }
    if (key->code == KeyCode::Backspace && !typed.empty()) {
      typed.pop_back();
      if (m_setup.bOutTerminal) m_out << "\b \b";
    } else if (key->code == KeyCode::Char && key->ch >= '0' && key->ch <= '9' && typed.size() < MAX_NUMBER_DIGITS) {
      typed += key->ch;
      if (m_setup.bOutTerminal) m_out << key->ch;
    }
    Flush();
  }
}

void CConsoleView::StartQuestion() {
  m_pendingKeys.clear();
  m_raw.DropTypeahead();
}

std::optional<Key> CConsoleView::NextKey() {
  while (m_pendingKeys.empty()) {
    if (m_setup.nKeyFd < 0) return std::nullopt;
    // The question is modal: waiting here is the whole point. A request to
    // end answers it with its safe choice.
    const InputReady ready = WaitForInput(m_setup.nKeyFd, m_setup.nSignalFd);
    if (ready == InputReady::Failed) return std::nullopt;
    if (ready == InputReady::Signal) {
      if (!ExitSignalCame()) continue;
      RequestExit();
      return std::nullopt;
    }
    std::array<char, 64> buffer{};
    const int n = ReadKeyBytes(m_setup.nKeyFd, buffer.data(), buffer.size());
    if (n == 0) continue;
    if (n < 0) return std::nullopt;
    for (const Key& key : DecodeKeys({buffer.data(), static_cast<std::size_t>(n)})) m_pendingKeys.push_back(key);
  }
  const Key key = m_pendingKeys.front();
  m_pendingKeys.pop_front();
  if (key.code == KeyCode::Interrupt) {
    // Ctrl-C ends the program: the question gets its safe answer.
    RequestExit();
    return std::nullopt;
  }
  return key;
}

void CConsoleView::OnKeyBytes(std::string_view bytes) {
  for (const Key& key : DecodeKeys(bytes)) {
    if (key.code == KeyCode::Interrupt) {
      RequestExit();
    } else if (const std::optional<Message> msg = KeyMessage(key, m_bExitEnabled)) {
      m_loop.PostMessage(*msg);
    }
  }
}

void CConsoleView::OnSignalReadable() {
  if (ExitSignalCame()) RequestExit();
}

bool CConsoleView::ExitSignalCame() const { return CExitSignals::Take(m_setup.nSignalFd); }

void CConsoleView::OnKeysReadable() {
  std::array<char, 64> buffer{};
  const int n = ReadKeyBytes(m_setup.nKeyFd, buffer.data(), buffer.size());
  if (n > 0) {
    OnKeyBytes({buffer.data(), static_cast<std::size_t>(n)});
    return;
  }
  if (n == 0) return;
  // End of input: nothing will come, and a closed descriptor would wake
  // poll again and again.
  StopWatching();
}

void CConsoleView::StopWatching() {
  if (!m_bWatching) return;
  m_pWatcher->UnwatchFd(m_setup.nKeyFd);
  m_bWatching = false;
}

void CConsoleView::Paragraph() { Paragraph(m_out); }

void CConsoleView::Paragraph(std::ostream& os) {
  CloseLine();
  if (&os != &m_out) m_out.flush();  // what came before shows first where both reach one terminal
  if (m_bAnyOutput) os << '\n';
  m_bAnyOutput = true;
  m_bStatusLast = false;
}

void CConsoleView::CloseLine() {
  m_bBarLineOpen = false;
  if (!m_bLineOpen) return;
  m_out << '\n';
  m_bLineOpen = false;
}

void CConsoleView::Flush() { m_out.flush(); }
