// What the console front end learns from the terminal or console it was
// started in; one file for each system.
#pragma once

#include <string>

#include "ui/console/ConsoleView.h"

// Whether keys are read and the progress line rewritten, and which descriptor
// carries the keys; nSignalFd is the exit signals' descriptor (-1: none);
// programName names the program on standard error.
ConsoleSetup ConsoleSetupFromStdio(int nSignalFd, const std::string& programName);
