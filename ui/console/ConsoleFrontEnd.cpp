#include "ui/console/ConsoleFrontEnd.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/PollMessageLoop.h"
#include "ui/console/ConsoleView.h"

namespace {

ConsoleSetup SetupFromStdio() {
  ConsoleSetup setup;
  setup.bInteractive = isatty(STDIN_FILENO) == 1;
  // A dumb terminal (an editor's shell buffer) takes no cursor movement.
  const char* pszTerm = std::getenv("TERM");
  setup.bOutTerminal = isatty(STDOUT_FILENO) == 1 && pszTerm != nullptr && std::strcmp(pszTerm, "dumb") != 0;
  setup.nKeyFd = setup.bInteractive ? STDIN_FILENO : -1;
  return setup;
}

class CConsoleFrontEnd final : public IFrontEnd {
 public:
  CConsoleFrontEnd() : m_view(m_loop, std::cout, SetupFromStdio()) {}
  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  CPollMessageLoop m_loop;  // outlives the view, which may still watch keys with it
  CConsoleView m_view;
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd() { return std::make_unique<CConsoleFrontEnd>(); }
