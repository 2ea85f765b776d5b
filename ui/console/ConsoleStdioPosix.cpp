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

}  // namespace

ConsoleSetup ConsoleSetupFromStdio(int nSignalFd) {
  ConsoleSetup setup;
  setup.bInteractive = isatty(STDIN_FILENO) == 1;
  if (setup.bInteractive && InBackgroundOf(STDIN_FILENO)) {
    setup.bInteractive = false;
    std::cerr << "kelvora-update: running in the background of its terminal: keys are not read; "
                 "end it with kill, or start it in the foreground to use the keys.\n";
  }
  // A dumb terminal (an editor's shell buffer) takes no cursor movement.
  const char* pszTerm = std::getenv("TERM");
  setup.bOutTerminal = isatty(STDOUT_FILENO) == 1 && pszTerm != nullptr && std::strcmp(pszTerm, "dumb") != 0;
  setup.nKeyFd = setup.bInteractive ? STDIN_FILENO : -1;
  setup.nSignalFd = nSignalFd;
  return setup;
}

bool ConsoleHasTerminal() { return isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1; }
