// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down as a request to end the program cleanly. The system calls the handler
// on a thread of its own; it sets an event that the front end watches (its
// "descriptor" is the event's handle). A second request while the first is
// pending ends the process at once, after the front end's last gasp.
#include <atomic>

#include "platform/system/ExitSignals.h"

#include "platform/system/Win32.h"

namespace {

std::atomic<HANDLE> g_hEvent = nullptr;
std::atomic<bool> g_bPending = false;
void (*volatile g_pfnLastGasp)() = nullptr;

constexpr UINT EXIT_INTERRUPTED = 0xC000013A;  // the status Windows gives a program ended by Ctrl-C

BOOL WINAPI OnConsoleControl(DWORD dwType) {
  const HANDLE hEvent = g_hEvent;
  if (hEvent == nullptr) return FALSE;
  if (g_bPending.exchange(true)) {
    if (g_pfnLastGasp != nullptr) g_pfnLastGasp();
    ExitProcess(EXIT_INTERRUPTED);
  }
  SetEvent(hEvent);
  // Closing the console, logging off and shutting down give the program a
  // few seconds once the handler returns: wait there for the clean end.
  if (dwType == CTRL_CLOSE_EVENT || dwType == CTRL_LOGOFF_EVENT || dwType == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

bool CExitSignals::Install(void (*pfnLastGasp)()) {
  if (m_fdRead >= 0) return true;
  if (g_hEvent != nullptr) return false;
  const HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (hEvent == nullptr) return false;
  g_pfnLastGasp = pfnLastGasp;
  g_bPending = false;
  g_hEvent = hEvent;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  m_fdRead = HandleToLong(hEvent);
  return true;
}

void CExitSignals::Remove() {
  if (m_fdRead < 0) return;
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  const HANDLE hEvent = g_hEvent.exchange(nullptr);
  CloseHandle(hEvent);
  m_fdRead = -1;
}

bool CExitSignals::Take(int fd) {
  // The request stays pending: a second one ends the process.
  const HANDLE hEvent = LongToHandle(fd);
  if (WaitForSingleObject(hEvent, 0) != WAIT_OBJECT_0) return false;
  ResetEvent(hEvent);
  return true;
}

Message ExitRequestMessage(bool bExitEnabled) {
  if (bExitEnabled) return Message{WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0};
  return Message{WM_KEYDOWN, VK_ESCAPE, 0};
}
