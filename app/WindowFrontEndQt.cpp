#include "app/WindowFrontEnd.h"
#include "ui/qt/QtFrontEnd.h"

std::unique_ptr<IFrontEnd> CreateWindowFrontEnd(int& argc, char** argv) { return CreateQtFrontEnd(argc, argv); }
