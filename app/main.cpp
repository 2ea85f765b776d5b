// kelvora-update: brings the firmware image compiled into this program into
// devices over a serial line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/PortListing.h"
#include "app/UpdateApp.h"
#include "app/WindowFrontEnd.h"
#include "ui/console/ConsoleFrontEnd.h"

namespace {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string commandLine = JoinArguments(argc, argv);
  const UpdateSettings settings = ParseCommandLine(commandLine.c_str());
  if (settings.bListPorts) return ListPorts(settings, stdout);

  std::unique_ptr<IFrontEnd> frontEnd;
  if (!settings.bConsole && DisplayAvailable()) frontEnd = CreateWindowFrontEnd(argc, argv);
  if (!frontEnd) frontEnd = CreateConsoleFrontEnd();
  if (!frontEnd) {
    std::fprintf(stderr, "kelvora-update: no window and no terminal to run in; start it with -console.\n");
    return EXIT_NO_FRONT_END;
  }

  CClosedLink link;
  CUpdateApp app;
  app.InitInstance(commandLine.c_str(), *frontEnd, link);
  return ExitStatusFor(app.Outcome());
}
