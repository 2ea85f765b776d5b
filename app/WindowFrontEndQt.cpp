#include "app/WindowFrontEnd.h"
#include "ui/qt/DisplayProbe.h"
#include "ui/qt/QtFrontEnd.h"

std::unique_ptr<IFrontEnd> CreateWindowFrontEnd(int& argc, char** argv) { return CreateQtFrontEnd(argc, argv); }

namespace {
constexpr int DISPLAY_PROBE_TIMEOUT_MS = 5000;  // a remote display that never answers
}  // namespace

bool WindowDisplayUsable(int argc, char** argv) { return QtDisplayUsable(argc, argv, DISPLAY_PROBE_TIMEOUT_MS); }
