// The console's input in the mode the console reads single keys in: no line
// editing, no echo, Ctrl-C as a key. Put back by its owner or at exit.
#include <atomic>
#include <cstdlib>

#include "ui/console/RawTerminal.h"

#include "platform/system/Win32.h"

namespace {

std::atomic<int> g_nRawHandle = -1;
DWORD g_dwSaved = 0;
bool g_bAtExit = false;

extern "C" void RestoreAtExit() { RestoreTerminalFromSignal(); }

}  // namespace

void RestoreTerminalFromSignal() {
  const int nHandle = g_nRawHandle;
  if (nHandle >= 0) SetConsoleMode(LongToHandle(nHandle), g_dwSaved);
}

bool CRawTerminal::Enter(int fd) {
  if (m_fd >= 0) return true;
  DWORD dwSaved = 0;
  if (g_nRawHandle >= 0 || fd < 0 || !GetConsoleMode(LongToHandle(fd), &dwSaved)) return false;
  const DWORD dwRaw = dwSaved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  g_dwSaved = dwSaved;
  g_nRawHandle = fd;
  if (!g_bAtExit) g_bAtExit = std::atexit(RestoreAtExit) == 0;
  if (!SetConsoleMode(LongToHandle(fd), dwRaw)) {
    g_nRawHandle = -1;
    return false;
  }
  m_fd = fd;
  return true;
}

void CRawTerminal::Leave() {
  if (m_fd < 0) return;
  SetConsoleMode(LongToHandle(m_fd), g_dwSaved);
  g_nRawHandle = -1;
  m_fd = -1;
}

void CRawTerminal::DropTypeahead() const {
  if (m_fd >= 0) FlushConsoleInputBuffer(LongToHandle(m_fd));
}
