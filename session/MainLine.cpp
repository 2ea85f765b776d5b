// The update main line and the window's buttons.
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"

LRESULT CUpdateDlg::OnStartUpdate(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  EnableButton(IDOK, FALSE);
  g_bAbort = FALSE;
  // The message was posted before the window was first shown.
  WaitWhile(TRUE, [this] { return !m_view.IsVisible(); });

  // Opening a port, connecting and programming join here as the serial link
  // and the device protocol arrive. Until then no attempt can reach a port.
  m_nPhase = 0;
  m_nOutcome = UpdateOutcome::PortNotOpened;
  m_wndStatus.SetWindowText(LoadString(IDS_GREETING));
  EnableButton(IDOK, TRUE);
  m_view.FocusButton(IDOK);
  return 0;
}

void CUpdateDlg::OnOK() { OnStartUpdate(0, 0); }

void CUpdateDlg::OnCancel() {
  g_bAbort = TRUE;
  m_link.StopThreads();
  if (m_nPhase != 0) return;  // the main line winds down by itself
  if (m_nOutcome == UpdateOutcome::None) m_nOutcome = UpdateOutcome::Aborted;
  m_bClosing = TRUE;
  m_link.Close();
  WaitPumping(TRUE, 100);
  EndDialog(IDCANCEL);
}

BOOL CUpdateDlg::PreTranslateMessage(const Message& msg) {
  if (msg.nMsg == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    // Esc never closes the window; once connected it aborts the update.
    if (m_nPhase > 1) g_bAbort = TRUE;
    return TRUE;
  }
  return IsDialogMessage(msg);
}
