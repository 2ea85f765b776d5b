// What the console front end learns from the terminal it runs in (POSIX).
#include "ui/console/ConsoleStdio.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ui/console/ConsoleFrontEnd.h"

namespace {

// Started in the background of its terminal (a shell script's `timeout`,
// `cmd &`), the program may neither switch the terminal to raw mode nor read
// it: either would stop it, silently, until someone brings it to the
// foreground. It then runs as a script does and says so once.
bool InBackgroundOf(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground != -1 && foreground != getpgrp();
}

// A terminal that takes cursor movement and colours; a dumb one (an
// editor's shell buffer) takes none.
bool IsFullTerminal(int fd) {
  const char* pszTerm = std::getenv("TERM");
  return isatty(fd) == 1 && pszTerm != nullptr && std::strcmp(pszTerm, "dumb") != 0;
}

}  // namespace

ConsoleSetup ConsoleSetupFromStdio(int nSignalFd, const std::string& programName) {
  ConsoleSetup setup;
  setup.programName = programName;
  setup.bInteractive = isatty(STDIN_FILENO) == 1;
  if (setup.bInteractive && InBackgroundOf(STDIN_FILENO)) {
    setup.bInteractive = false;
    std::cerr << programName
              << ": running in the background of its terminal: keys are not read; "
                 "end it with kill, or start it in the foreground to use the keys.\n";
  }
  setup.bOutTerminal = IsFullTerminal(STDOUT_FILENO);
  setup.bErrTerminal = IsFullTerminal(STDERR_FILENO);
  setup.nKeyFd = setup.bInteractive ? STDIN_FILENO : -1;
  setup.nSignalFd = nSignalFd;
  return setup;
}

bool ConsoleHasTerminal() { return isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1; }
