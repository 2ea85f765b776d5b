// The .exe is a window program, so that a double-click opens no console
// window. Started from a console (cmd, PowerShell, a batch file), it writes
// to that console and reads its keys there; output redirected to a file or a
// pipe goes there as it is.
#include <cstdio>

#include "platform/system/ProcessConsole.h"

#include "platform/system/Win32.h"

namespace {

bool Usable(DWORD nStd) {
  const HANDLE h = GetStdHandle(nStd);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Points a standard stream at the console, unless it already goes somewhere.
void Reopen(DWORD nStd, std::FILE* pStream, const char* pszDevice, const char* pszMode) {
  if (Usable(nStd)) return;
  // The system's handle for the keys and the console calls, the C stream for the text.
  const HANDLE h = CreateFileA(pszDevice, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) SetStdHandle(nStd, h);
  std::FILE* pOpened = std::freopen(pszDevice, pszMode, pStream);
  if (pOpened != nullptr) std::setvbuf(pStream, nullptr, pStream == stderr ? _IONBF : _IOLBF, BUFSIZ);
}

}  // namespace

bool AttachProcessConsole() {
  static int nResult = -1;  // once per process
  if (nResult >= 0) return nResult != 0;
  const bool bRedirected = Usable(STD_OUTPUT_HANDLE);
  if (AttachConsole(ATTACH_PARENT_PROCESS) || GetConsoleWindow() != nullptr) {
    Reopen(STD_INPUT_HANDLE, stdin, "CONIN$", "r");
    Reopen(STD_OUTPUT_HANDLE, stdout, "CONOUT$", "w");
    Reopen(STD_ERROR_HANDLE, stderr, "CONOUT$", "w");
    nResult = 1;
  } else {
    nResult = bRedirected ? 1 : 0;
  }
  return nResult != 0;
}

// Windows always has its desktop; a window that cannot open says so itself.
std::string NamedDisplay() { return "the desktop"; }
