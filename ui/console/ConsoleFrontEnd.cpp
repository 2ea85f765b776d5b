#include "ui/console/ConsoleFrontEnd.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/ExitSignals.h"
#include "platform/PollMessageLoop.h"
#include "ui/console/ConsoleView.h"
#include "ui/console/RawTerminal.h"

namespace {

ConsoleSetup SetupFromStdio(int nSignalFd) {
  ConsoleSetup setup;
  setup.bInteractive = isatty(STDIN_FILENO) == 1;
  // A dumb terminal (an editor's shell buffer) takes no cursor movement.
  const char* pszTerm = std::getenv("TERM");
  setup.bOutTerminal = isatty(STDOUT_FILENO) == 1 && pszTerm != nullptr && std::strcmp(pszTerm, "dumb") != 0;
  setup.nKeyFd = setup.bInteractive ? STDIN_FILENO : -1;
  setup.nSignalFd = nSignalFd;
  return setup;
}

class CConsoleFrontEnd final : public IFrontEnd {
 public:
  CConsoleFrontEnd()
      : m_view(m_loop, std::cout,
               SetupFromStdio(m_signals.Install(RestoreTerminalFromSignal) ? m_signals.ReadFd() : -1)) {}
  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  CExitSignals m_signals;   // outlives the view, which watches its pipe
  CPollMessageLoop m_loop;  // outlives the view, which may still watch keys with it
  CConsoleView m_view;
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd() { return std::make_unique<CConsoleFrontEnd>(); }

bool ConsoleHasTerminal() { return isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1; }
