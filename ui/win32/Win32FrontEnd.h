// The window front end on Windows: the native update window and its loop.
#pragma once

#include <memory>

#include "session/FrontEnd.h"

std::unique_ptr<IFrontEnd> CreateWin32FrontEnd();

// Whether a window can be made here (a desktop is there to show it).
bool Win32WindowUsable();
