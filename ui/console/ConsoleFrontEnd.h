// The console front end: the update window in a terminal or a script's log.
// Interactive when stdin is a terminal; otherwise a script runs us, stdin is
// never read and every question answers itself.
#pragma once

#include <memory>
#include <string>

#include "session/FrontEnd.h"

// Status texts go to standard output; boxes with a warning or an error, and
// what the program has to say itself, to standard error, named programName.
std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd(const std::string& programName);

// True when standard input or output is a terminal that a person may watch.
bool ConsoleHasTerminal();
