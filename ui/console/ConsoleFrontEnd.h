// The console front end: the update window in a terminal or a script's log.
// Interactive when stdin is a terminal; otherwise a script runs us, stdin is
// never read and every question answers itself.
#pragma once

#include <memory>

#include "session/FrontEnd.h"

std::unique_ptr<IFrontEnd> CreateConsoleFrontEnd();

// True when standard input or output is a terminal that a person may watch.
bool ConsoleHasTerminal();
