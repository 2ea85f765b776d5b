// The console front end: its loop, its view and the exit signals it watches.
#include "ui/console/ConsoleFrontEnd.h"

#include <iostream>

#include "platform/loop/PollMessageLoop.h"
#include "platform/system/ExitSignals.h"
#include "ui/console/ConsoleStdio.h"
#include "ui/console/ConsoleView.h"
#include "ui/console/RawTerminal.h"

namespace {

class CConsoleFrontEnd final : public IFrontEnd {
 public:
  explicit CConsoleFrontEnd(const std::string& programName)
      : m_view(m_loop, std::cout, std::cerr,
               ConsoleSetupFromStdio(m_signals.Install(RestoreTerminalFromSignal) ? m_signals.ReadFd() : -1,
                                     programName)) {}
  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  CExitSignals m_signals;   // outlives the view, which watches its signal
  CPollMessageLoop m_loop;  // outlives the view, which may still watch keys with it
  CConsoleView m_view;
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd(const std::string& programName) {
  return std::make_unique<CConsoleFrontEnd>(programName);
}
