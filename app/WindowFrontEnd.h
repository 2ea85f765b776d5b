// The window front end, where the build has one.
#pragma once

#include <memory>

#include "session/FrontEnd.h"

// Null when this build has no window front end.
std::unique_ptr<IFrontEnd> CreateWindowFrontEnd(int& argc, char** argv);

// Whether the window could open on the display the environment names; false
// when this build has no window front end. Call before any thread starts.
bool WindowDisplayUsable(int argc, char** argv);
