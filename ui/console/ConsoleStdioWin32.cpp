// What the console front end learns from the console it runs in (Windows):
// keys from the console the program was started from (its input handle), the
// text to that console or to wherever standard output is redirected.
#include "ui/console/ConsoleFrontEnd.h"
#include "ui/console/ConsoleStdio.h"

#include "platform/system/Win32.h"

namespace {

bool IsConsole(DWORD nStd) {
  DWORD dwMode = 0;
  return GetConsoleMode(GetStdHandle(nStd), &dwMode) != 0;
}

// Colours and the progress line rewritten in place need a console that
// takes terminal sequences (Windows 10 and later).
bool EnableTerminalSequences(DWORD nStd) {
  const HANDLE hOut = GetStdHandle(nStd);
  DWORD dwMode = 0;
  if (!GetConsoleMode(hOut, &dwMode)) return false;
  return SetConsoleMode(hOut, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT) != 0;
}

}  // namespace

ConsoleSetup ConsoleSetupFromStdio(int nSignalFd, const std::string& programName) {
  ConsoleSetup setup;
  setup.programName = programName;
  setup.bInteractive = IsConsole(STD_INPUT_HANDLE);
  setup.bOutTerminal = IsConsole(STD_OUTPUT_HANDLE) && EnableTerminalSequences(STD_OUTPUT_HANDLE);
  setup.bErrTerminal = IsConsole(STD_ERROR_HANDLE) && EnableTerminalSequences(STD_ERROR_HANDLE);
  setup.nKeyFd = setup.bInteractive ? HandleToLong(GetStdHandle(STD_INPUT_HANDLE)) : -1;
  setup.nSignalFd = nSignalFd;
  return setup;
}

bool ConsoleHasTerminal() { return IsConsole(STD_INPUT_HANDLE) || IsConsole(STD_OUTPUT_HANDLE); }
