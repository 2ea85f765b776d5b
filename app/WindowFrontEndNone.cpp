#include "app/WindowFrontEnd.h"

std::unique_ptr<IFrontEnd> CreateWindowFrontEnd(int& /*argc*/, char** /*argv*/) { return nullptr; }

bool WindowDisplayUsable(int /*argc*/, char** /*argv*/) { return false; }
