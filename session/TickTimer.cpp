// The 50 ms window timer, the tick counters it drives, and the waits of the
// window's thread, which the link reaches through CDlgLinkWindow.
#include "session/DeviceFamily.h"
#include "session/UpdateDlg.h"

BOOL g_bAbort = FALSE;
BOOL g_bAbortEnabled = FALSE;
int g_nTickDivider = 0;
BOOL g_bInTimer = FALSE;

namespace {

constexpr int RX_STALL_TICKS = 7;      // a reply frame silent this long is dropped
constexpr int DEVICE_LOST_TICKS = 20;  // connected device given up after this many

}  // namespace

void CUpdateDlg::OnTimer(UINT nIdEvent) {
  // A timer message that arrives while the handler runs (a nested pump in a
  // send) is not counted at all.
  if (nIdEvent != IDT_TICK || g_bInTimer) return;
  g_bInTimer = TRUE;
  ++m_nPollTicks;
  if (++g_nTickDivider >= TIMER_MESSAGES_PER_TICK) {
    g_nTickDivider = 0;
    ++m_nRxTicks;
    ++m_nSendTicks;
    ++m_nWaitTicks;
    ++m_nAliveTicks;

    if (m_nPhase == PHASE_CONNECTED && m_nWaitTicks > Family().nKeepAliveTicks) {
      // Connected and waiting for programming: keep the device talking.
      if (m_nWaitTicks > DEVICE_LOST_TICKS) {
        m_nPhase = PHASE_PORT_OPEN;
        g_bAbort = TRUE;
      } else if (m_nReply == REPLY_NONE) {
        Family().pfnSendPoll(*this);
      } else if (m_nReply == REPLY_COMPLETE) {
        m_nReply = REPLY_NONE;
        m_nWaitTicks = 0;
      }
    } else if (m_nPhase != PHASE_IDLE && m_nReply == REPLY_RECEIVING && m_nRxTicks > RX_STALL_TICKS) {
      m_nRxState = 0;
      m_nReply = REPLY_NONE;
    }
  }
  g_bInTimer = FALSE;
}

BOOL CUpdateDlg::PumpMessages(BOOL bDialog) {
  Message msg;
  BOOL bTook = FALSE;
  while (m_loop.PeekMessage(msg)) {
    bTook = TRUE;
    if (msg.nMsg == WM_QUIT) {
      // Not ours to take: the outer loop must see it too.
      m_loop.PostMessage(msg);
      m_bQuit = TRUE;
      return bTook;
    }
    if (msg.nMsg == WM_KEYDOWN && msg.wParam == VK_ESCAPE && g_bAbortEnabled) {
      g_bAbort = TRUE;
      return bTook;
    }
    if (bDialog && IsDialogMessage(msg)) continue;
    Dispatch(msg);
  }
  return bTook;
}

// The passes take no time of their own: once one finds nothing to run, the
// rest would only look at the same empty queue again, each costing a look at
// the clock (and, in the Qt window, a round of Qt's own events). Running
// them anyway kept the next request off the line for up to a fifth of a
// millisecond per record at 57600 baud. A message posted meanwhile is run by
// the next pump.
void CUpdateDlg::WaitPumping(BOOL bDialog, int nCount) {
  for (int i = 0; i < nCount; ++i) {
    const BOOL bTook = PumpMessages(bDialog);
    if (g_bAbortEnabled && g_bAbort) return;
    if (!bTook) return;
  }
}

void CDlgLinkWindow::PumpMessages(BOOL bDialog) { m_dlg.PumpMessages(bDialog); }
void CDlgLinkWindow::WaitPumping(BOOL bDialog, int nCount) { m_dlg.WaitPumping(bDialog, nCount); }
void CDlgLinkWindow::SetWaitCursor(bool bWait) { m_dlg.SetWaitCursor(bWait); }
