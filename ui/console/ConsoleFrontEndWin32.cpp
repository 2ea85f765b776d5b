// The console front end on Windows: keys from the console the program was
// started from (its input handle), the text to that console or to wherever
// standard output is redirected.
#include <iostream>

#include "platform/ExitSignals.h"
#include "platform/PollMessageLoop.h"
#include "ui/console/ConsoleFrontEnd.h"
#include "ui/console/ConsoleView.h"
#include "ui/console/RawTerminal.h"

#include "platform/Win32.h"

namespace {

bool IsConsole(DWORD nStd) {
  DWORD dwMode = 0;
  return GetConsoleMode(GetStdHandle(nStd), &dwMode) != 0;
}

// Colours and the progress line rewritten in place need a console that
// takes terminal sequences (Windows 10 and later).
bool EnableTerminalSequences() {
  const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD dwMode = 0;
  if (!GetConsoleMode(hOut, &dwMode)) return false;
  return SetConsoleMode(hOut, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT) != 0;
}

ConsoleSetup SetupFromConsole(int nSignalFd) {
  ConsoleSetup setup;
  setup.bInteractive = IsConsole(STD_INPUT_HANDLE);
  setup.bOutTerminal = IsConsole(STD_OUTPUT_HANDLE) && EnableTerminalSequences();
  setup.nKeyFd = setup.bInteractive ? HandleToLong(GetStdHandle(STD_INPUT_HANDLE)) : -1;
  setup.nSignalFd = nSignalFd;
  return setup;
}

class CConsoleFrontEnd final : public IFrontEnd {
 public:
  CConsoleFrontEnd()
      : m_view(m_loop, std::cout,
               SetupFromConsole(m_signals.Install(RestoreTerminalFromSignal) ? m_signals.ReadFd() : -1)) {}
  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  CExitSignals m_signals;   // outlives the view, which watches its event
  CPollMessageLoop m_loop;  // outlives the view, which may still watch keys with it
  CConsoleView m_view;
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd() { return std::make_unique<CConsoleFrontEnd>(); }

bool ConsoleHasTerminal() { return IsConsole(STD_INPUT_HANDLE) || IsConsole(STD_OUTPUT_HANDLE); }
