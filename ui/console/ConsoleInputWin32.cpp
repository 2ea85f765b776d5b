// The console's key events as the bytes a terminal would send for them, so
// that one decoder serves both: Enter as CR, Esc as a lone ESC, Ctrl-C as
// 0x03, Backspace as DEL, printable characters as themselves.
#include <array>

#include "ui/console/ConsoleInput.h"

#include "platform/system/Win32.h"

namespace {

constexpr char ESC = '\x1b';
constexpr char CTRL_C = '\x03';
constexpr char DEL = '\x7f';
constexpr DWORD MAX_EVENTS = 16;

HANDLE AsHandle(int nHandle) { return LongToHandle(nHandle); }

// The byte for one key press; 0 for a key without one.
char KeyByte(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_RETURN:
      return '\r';
    case VK_ESCAPE:
      return ESC;
    case VK_BACK:
      return DEL;
    default:
      break;
  }
  const char c = key.uChar.AsciiChar;
  if (c == CTRL_C) return CTRL_C;
  return c >= ' ' && c < DEL ? c : 0;
}

}  // namespace

InputReady WaitForInput(int nKeyFd, int nSignalFd) {
  const HANDLE handles[2] = {AsHandle(nSignalFd), AsHandle(nKeyFd)};
  const bool bSignal = nSignalFd >= 0;
  const DWORD r =
      bSignal ? WaitForMultipleObjects(2, handles, FALSE, INFINITE) : WaitForSingleObject(handles[1], INFINITE);
  if (bSignal && r == WAIT_OBJECT_0) return InputReady::Signal;
  if (r == WAIT_OBJECT_0 + (bSignal ? 1 : 0)) return InputReady::Keys;
  return InputReady::Failed;
}

int ReadKeyBytes(int nKeyFd, char* pBuffer, std::size_t nSize) {
  const HANDLE hInput = AsHandle(nKeyFd);
  DWORD nEvents = 0;
  if (!GetNumberOfConsoleInputEvents(hInput, &nEvents)) return -1;
  if (nEvents == 0) return 0;
  // Mouse, focus and size events are read too, so that the handle stops
  // being signalled; only key presses give bytes.
  std::array<INPUT_RECORD, MAX_EVENTS> records{};
  DWORD nRead = 0;
  if (!ReadConsoleInputA(hInput, records.data(), MAX_EVENTS, &nRead)) return -1;
  std::size_t n = 0;
  for (DWORD i = 0; i < nRead && n < nSize; ++i) {
    if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
    const char c = KeyByte(records[i].Event.KeyEvent);
    if (c == 0) continue;
    pBuffer[n++] = c;
    // A lone ESC must stay lone: what follows it comes with the next read.
    if (c == ESC) break;
  }
  return static_cast<int>(n);
}
