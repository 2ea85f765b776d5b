#include <cstdlib>

#include "platform/system/ProcessConsole.h"

namespace {

constexpr const char* DISPLAY_VARIABLES[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

}  // namespace

// A terminal program writes wherever its standard output already goes.
bool AttachProcessConsole() { return true; }

std::string NamedDisplay() {
  for (const char* name : DISPLAY_VARIABLES) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(name) + "=" + value;
  }
  return {};
}
