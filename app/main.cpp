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
#include "serial/SerialLink.h"
#include "session/LinkErrorBox.h"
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

  // The window takes its messages through the error box, which shows the
  // boxes that the link's threads raise.
  CLinkErrorBox errorBox(*frontEnd);
  CSerialLink link;
  link.SetErrorBox(&errorBox);
  CUpdateApp app;
  app.InitInstance(commandLine.c_str(), errorBox, link);
  return ExitStatusFor(app.Outcome());
}
