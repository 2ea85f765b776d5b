// The update main line and the window's buttons: choose and open the port,
// let the user connect the device, connect, program, and offer the next one.
#include "ports/PortTable.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int CONNECT_DEVICE_TICKS = 10;  // about 2.5 s for the user to plug the device in
constexpr int RTS_LOW_TICKS = 3;
constexpr int MAIN_LINE_PASSES = 100;
constexpr int DEFAULT_BAUD_INDEX = 2;  // 9600 bit/s
constexpr int LUMATRA_BAUD_INDEX = 6;  // 38400 bit/s

}  // namespace

LRESULT CUpdateDlg::OnStartUpdate(WPARAM wParam, LPARAM /*lParam*/) {
  EnableButton(IDOK, FALSE);
  g_bAbort = FALSE;
  // The message was posted before the window was first shown.
  WaitWhile(TRUE, [this] { return !m_view.IsVisible(); });
  if (!OpenChosenPort(wParam != 0)) {
    EndAttempt();
    return 0;
  }

  m_wndStatus.SetWindowText(FormatString(IDS_CONNECT_DEVICE, PortNumber()));
  m_nWaitTicks = 0;
  WaitWhile(TRUE, [this] { return !g_bAbort && m_nWaitTicks < CONNECT_DEVICE_TICKS; });
  m_nWaitTicks = 0;
  m_link.SetRts(FALSE);
  if (!g_bAbort) WaitWhile(TRUE, [this] { return m_nWaitTicks < RTS_LOW_TICKS && !g_bAbort; });
  m_link.SetRts(TRUE);
  m_nReply = REPLY_NONE;

  // A line lost after the device answered (the speed switch, the control
  // records) ends the attempt as one that found no device to program.
  if (!Connect(TRUE) || g_bAbort || m_link.LineLost()) {
    EndUnconnected();
    return 0;
  }
  m_nWaitTicks = 0;
  m_nPhase = PHASE_CONNECTED;

  EnableButton(IDCANCEL, FALSE);
  const BOOL bProgrammed = Program();
  const BOOL bLost = m_link.LineLost();
  m_nPhase = PHASE_PORT_OPEN;
  m_link.Flush();               // the text family's closing "Q" is still on its way
  if (!bProgrammed && bLost) {  // gone before the first record: nothing was programmed
    EnableButton(IDCANCEL, TRUE);
    EndUnconnected();
    return 0;
  }
  CloseLink();
  m_nPhase = PHASE_IDLE;
  EnableButton(IDCANCEL, TRUE);
  if (bLost && m_nOutcome == UpdateOutcome::ProgrammingError) NoteLineLost();
  EndAttempt();
  if (!bProgrammed) {
    EndDialog(IDCANCEL);
    return 0;
  }
  EnableButton(IDOK, TRUE);
  m_view.FocusButton(IDOK);
  m_wndStatus.SetWindowText(LoadString(IDS_GREETING));
  return 0;
}

// The attempt ends before programming: no device answered, the user
// aborted, or the line was lost. Next tries again on the same port, opening
// it anew, so a device that is back (an adapter plugged in again, a server
// switched on) is updated without restarting the program.
void CUpdateDlg::EndUnconnected() {
  CloseLink();
  m_nPhase = PHASE_IDLE;
  m_wndStatus.SetWindowText(LoadString(g_bAbort ? IDS_ABORTED : IDS_NO_CONNECTION));
  m_nOutcome = g_bAbort ? UpdateOutcome::Aborted : UpdateOutcome::NoConnection;
  m_attempt.NoteMessage(static_cast<int>(g_bAbort ? IDS_ABORTED : IDS_NO_CONNECTION));
  if (m_link.LineLost()) NoteLineLost();
  EndAttempt();
  EnableButton(IDOK, TRUE);
}

// The line went away during the attempt: its own exit status and log text,
// whatever the session said on finding the link closed.
void CUpdateDlg::NoteLineLost() {
  m_nOutcome = UpdateOutcome::LineLost;
  m_attempt.NoteMessage(static_cast<int>(IDS_LINE_LOST));
}

// The port loop: the chooser when asked, then opening, with Retry or Cancel
// for a port that does not open. FALSE when the window is to close.
BOOL CUpdateDlg::OpenChosenPort(BOOL bChoose) {
  for (;;) {
    if (bChoose && !ChoosePort()) {
      m_nOutcome = UpdateOutcome::PortNotOpened;
      EndDialog(IDCANCEL);
      return FALSE;
    }
    WaitPumping(TRUE, MAIN_LINE_PASSES);
    bChoose = FALSE;
    m_wndStatus.SetWindowText(FormatString(IDS_INIT_PORT, PortNumber()));
    m_nBaudIndex = DEFAULT_BAUD_INDEX;
    if (!ChosenPortStillThere()) {
      bChoose = TRUE;
      continue;
    }
    BeginAttempt();
    if (OpenPort()) {
      m_nSendTicks = 0;
      m_nWaitTicks = 0;
      m_nPhase = PHASE_PORT_OPEN;
      return TRUE;
    }
    const UINT nQuestion = OpenFailedText();
    m_attempt.NoteMessage(static_cast<int>(nQuestion));
    const int nAnswer =
        m_view.MessageBox(LoadString(nQuestion), LoadString(AFX_IDS_APP_TITLE), MB_RETRYCANCEL | MB_ICONWARNING);
    if (nAnswer != IDRETRY) {
      m_nPortIndex = -1;
      m_nPhase = PHASE_IDLE;
      m_nOutcome = UpdateOutcome::PortNotOpened;
      EndDialog(IDCANCEL);
      return FALSE;
    }
    m_link.StopThreads();
    m_link.Close();
    m_wndStatus.SetWindowText(LoadString(IDS_GREETING));
    WaitPumping(TRUE, MAIN_LINE_PASSES);
    bChoose = TRUE;
  }
}

BOOL CUpdateDlg::OpenPort() {
  // A line lost during this attempt stays closed: the speed switch does not
  // open it again (a server would be asked a second time, with a second box).
  if (m_nPhase != PHASE_IDLE && m_link.LineLost()) return FALSE;
  if (m_bLumatra) m_nBaudIndex = LUMATRA_BAUD_INDEX;
  if (m_nPortIndex < 0 || m_nPortIndex >= PORT_TABLE_ROWS) return FALSE;
  if (m_nBaudIndex < 0 || m_nBaudIndex >= static_cast<int>(g_baudTable.size())) m_nBaudIndex = DEFAULT_BAUD_INDEX;
  const int nBaud = g_baudTable[static_cast<std::size_t>(m_nBaudIndex)];
  if (!m_link.Open(&m_loop, PortNumber(), nBaud, m_bEvenParity ? 'E' : 'N', 8, m_bStopBit ? 1 : 2, FLOW_NONE,
                   EV_RXCHAR)) {
    return FALSE;
  }
  WaitPumping(TRUE, MAIN_LINE_PASSES);
  m_link.StartThreads(THREAD_WRITER | THREAD_READER);
  return TRUE;
}

// The Retry/Cancel question for a port that did not open. The link's own
// box has already said why; the question names the same cause: only a port
// that another program holds is "in use by another program". A link that
// does not say why asks as the port in use, as it always did.
UINT CUpdateDlg::OpenFailedText() const {
  switch (m_link.OpenFailure()) {
    case SerialError::Unreachable:
      return IDS_NET_PORT_NOT_OPENED;
    case SerialError::AccessDenied:
      return IDS_PORT_NO_ACCESS;
    case SerialError::NotFound:
      return IDS_PORT_ABSENT;
    case SerialError::Busy:
    case SerialError::None:
      return IDS_PORT_IN_USE;
    default:
      return IDS_PORT_NOT_OPENED;
  }
}

int CUpdateDlg::PortNumber() const {
  if (m_nPortIndex < 0 || m_nPortIndex >= PORT_TABLE_ROWS) return 0;
  return g_portTable[static_cast<std::size_t>(m_nPortIndex)].nPort;
}

// The port's users end in this order: no WM_SERIAL_RX follows once the
// threads stopped.
void CUpdateDlg::CloseLink() {
  m_link.StopThreads();
  m_link.Close();
  WaitPumping(TRUE, MAIN_LINE_PASSES);
}

void CUpdateDlg::OnOK() { OnStartUpdate(0, 0); }

void CUpdateDlg::OnCancel() {
  g_bAbort = TRUE;
  m_link.StopThreads();
  if (m_nPhase != PHASE_IDLE) return;  // the main line winds down by itself
  if (m_nOutcome == UpdateOutcome::None) m_nOutcome = UpdateOutcome::Aborted;
  m_bClosing = TRUE;
  m_link.Close();
  WaitPumping(TRUE, MAIN_LINE_PASSES);
  EndDialog(IDCANCEL);
}

BOOL CUpdateDlg::PreTranslateMessage(const Message& msg) {
  if (msg.nMsg == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    // Esc never closes the window; once connected it aborts the update.
    if (m_nPhase > PHASE_PORT_OPEN) g_bAbort = TRUE;
    return TRUE;
  }
  return IsDialogMessage(msg);
}
