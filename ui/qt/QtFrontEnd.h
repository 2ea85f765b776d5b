// The Qt window front end. Free of Qt headers, for the program's start-up.
#pragma once

#include <memory>

#include "session/FrontEnd.h"

// Creates the QApplication, the message loop and the window's view. argc and
// argv must outlive the front end; call from the thread that runs the window.
// With bCatchExitSignals, Ctrl-C, SIGTERM and SIGHUP end the window as Exit
// does (a test program that catches them itself passes false).
std::unique_ptr<IFrontEnd> CreateQtFrontEnd(int& argc, char** argv, bool bCatchExitSignals = true);
