#include "app/WindowFrontEnd.h"
#include "ui/win32/Win32FrontEnd.h"

std::unique_ptr<IFrontEnd> CreateWindowFrontEnd(int& /*argc*/, char** /*argv*/) { return CreateWin32FrontEnd(); }

bool WindowDisplayUsable(int /*argc*/, char** /*argv*/) { return Win32WindowUsable(); }
