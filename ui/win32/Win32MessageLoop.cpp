#include "ui/win32/Win32MessageLoop.h"

#include <algorithm>
#include <cstdint>

#include "platform/system/MonotonicClock.h"

#include "platform/system/Win32.h"

namespace {

// The dialog's enabled push button that has the keyboard focus; null when
// the focus is elsewhere.
HWND FocusedPushButton(HWND hDialog) {
  const HWND hFocus = GetFocus();
  if (hFocus == nullptr || !IsChild(hDialog, hFocus) || !IsWindowEnabled(hFocus)) return nullptr;
  const LRESULT nCode = SendMessageA(hFocus, WM_GETDLGCODE, 0, 0);
  return (nCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0 ? hFocus : nullptr;
}

}  // namespace

CWin32MessageLoop::CWin32MessageLoop() : m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CWin32MessageLoop::~CWin32MessageLoop() {
  if (m_hWake != nullptr) CloseHandle(m_hWake);
}

void CWin32MessageLoop::PostMessage(const Message& msg) {
  m_queue.Post(msg);
  SetEvent(m_hWake);
}

bool CWin32MessageLoop::PeekMessage(Message& msg) {
  // Painting and input go on while the session pumps in its nested waits.
  PumpSystemMessages();
  return m_queue.Take(msg, MonotonicMs());
}

void CWin32MessageLoop::WaitMessage() {
  while (!m_queue.Ready(MonotonicMs())) {
    DWORD dwTimeout = INFINITE;
    if (const auto next = m_queue.Timers().NextDeadline()) {
      dwTimeout = static_cast<DWORD>(std::clamp<std::int64_t>(*next - MonotonicMs(), 0, 60000));
    }
    const HANDLE hWake = m_hWake;
    MsgWaitForMultipleObjectsEx(1, &hWake, dwTimeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    PumpSystemMessages();
  }
}

void CWin32MessageLoop::PumpSystemMessages() {
  MSG msg = {};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    const HWND hDialog = static_cast<HWND>(m_hDialog);
    if (msg.message == WM_QUIT) {
      // Not ours to end: the session closes the window itself.
      continue;
    }
    if (hDialog != nullptr && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE &&
        (msg.hwnd == hDialog || IsChild(hDialog, msg.hwnd))) {
      // The dialog manager would make it Exit; the session decides what Esc does.
      m_queue.Post(Message{WM_KEYDOWN, VK_ESCAPE, 0});
      continue;
    }
    if (hDialog != nullptr && (GetFocus() != m_hLastFocus || (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN))) {
      SyncDefaultButton(hDialog);
    }
    if (hDialog != nullptr && IsDialogMessageA(hDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The dialog manager makes a push button the default only when the focus
// reaches it through the dialog (Tab, WM_NEXTDLGCTL). Given otherwise (a
// click on the caption activates the window and focuses Exit), the button
// shows the focus while Enter still starts Next. The default follows the
// focus here, and returns to Next when no button has it.
void CWin32MessageLoop::SyncDefaultButton(void* hDialogWindow) {
  const HWND hDialog = static_cast<HWND>(hDialogWindow);
  m_hLastFocus = GetFocus();
  const HWND hButton = FocusedPushButton(hDialog);
  const int nWanted = hButton != nullptr ? GetDlgCtrlID(hButton) : IDOK;
  const LRESULT nDefault = SendMessageA(hDialog, DM_GETDEFID, 0, 0);
  if (HIWORD(nDefault) == DC_HASDEFID && LOWORD(nDefault) == nWanted) return;
  SendMessageA(hDialog, DM_SETDEFID, static_cast<WPARAM>(nWanted), 0);
}

bool CWin32MessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  m_queue.Timers().Set(nId, nPeriodMs, MonotonicMs());
  return true;
}

void CWin32MessageLoop::KillTimer(UINT nId) { m_queue.Timers().Kill(nId); }
