// kelvora-update: brings the firmware image compiled into this program into
// devices over a serial line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/ExitStatus.h"
#include "app/HelpText.h"
#include "app/NotUpdatedNote.h"
#include "app/PortListing.h"
#include "app/SystemStart.h"
#include "app/UpdateApp.h"
#include "app/UpdateLog.h"
#include "app/VersionText.h"
#include "app/WindowFrontEnd.h"
#include "ascii/VisibleText.h"
#include "image/FirmwareImage.h"
#include "platform/files/TraceFile.h"
#include "platform/system/MonotonicClock.h"
#include "platform/system/ProcessConsole.h"
#include "ports/machine/PortPath.h"
#include "ports/machine/SystemPorts.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "serial/SerialLink.h"
#include "session/WindowLinkErrorBox.h"
#include "trace/TraceLink.h"
#include "ui/console/ConsoleFrontEnd.h"

namespace {

// The window where a display is named and reachable, else the console. Null
// when neither can run.
std::unique_ptr<IFrontEnd> ChooseFrontEnd(const UpdateSettings& settings, bool bConsole, int& argc, char** argv,
                                          bool& bWindow) {
  const std::string display = NamedDisplay();
  if (!settings.bConsole && !display.empty()) {
    if (WindowDisplayUsable(argc, argv)) {
      std::unique_ptr<IFrontEnd> window = CreateWindowFrontEnd(argc, argv);
      bWindow = window != nullptr;
      if (window) return window;
    } else {
      // Someone started us for a window: without a terminal nobody would see
      // us, and main says so in its one line.
      if (!ConsoleHasTerminal()) return nullptr;
      Diagnose("the display (" + VisibleText(display) + ") cannot be opened; running in the terminal.");
    }
  }
  if (!bConsole) return nullptr;
  return CreateConsoleFrontEnd(ProgramName());
}

// Opens the trace file the user named; false, with the reason printed, when
// it cannot be written.
bool OpenTrace(const UpdateSettings& settings, CTraceFile& file) {
  if (settings.bTraceCut) {
    Diagnose("the trace file name is too long.");
    return false;
  }
  const int nError = file.Open(settings.strTraceFile.c_str());
  if (nError == 0) return true;
  Diagnose("cannot write the trace to " + VisibleText(settings.strTraceFile) + ": " +
           (nError == EINVAL   ? "not a regular file"
            : nError == ELOOP  ? "a symbolic link on its path, refused"
            : nError == EPERM  ? "the file belongs to another user; name a new file"
            : nError == EEXIST ? "the file is not a trace of this program and is kept; name a new file"
                               : std::strerror(nError)));
  return false;
}

// The update log that the command line or else KELVORA_UPDATE_LOG names;
// null for none. It says once, in the window or on standard error, when it
// cannot be written, and never stops an update.
std::unique_ptr<CUpdateLog> CreateUpdateLog(const UpdateSettings& settings, IFrontEnd& frontEnd, bool bWindow) {
  const CUpdateLog::Tell tell =
      UpdateLogTell(bWindow ? &frontEnd.View() : nullptr, [](const std::string& text) { Diagnose(VisibleText(text)); });
  if (settings.bLogCut) {
    tell("The update log's file name is too long; updates go on without a log.");
    return nullptr;
  }
  const std::string path = UpdateLogSetting(settings.strLogFile, std::getenv("KELVORA_UPDATE_LOG"));
  if (path.empty()) return nullptr;
  auto log = std::make_unique<CUpdateLog>(path, tell);
  log->SetStation(UpdateLogSetting(settings.strStation, std::getenv("KELVORA_STATION")));
  log->SetOperator(UpdateLogSetting(settings.strOperator, std::getenv("KELVORA_OPERATOR")));
  return log;
}

// What the user should know of the port the command line names, before it
// is opened: a -comNN reads one digit; the system console is no device's line.
void TellExplicitPort(const UpdateSettings& settings) {
  if (settings.nPortRow < 0) return;
  const int nPort = settings.nPortRow + 1;
  if (!settings.strComTyped.empty()) Diagnose(FormatString(IDS_COM_ONE_DIGIT, settings.strComTyped.c_str(), nPort));
  const std::string path = ResolvePortPath(nPort);
  if (IsSystemConsolePath(path)) Diagnose(FormatString(IDS_COM_IS_CONSOLE, nPort, VisibleText(path).c_str()));
}

int RunUpdate(const std::string& commandLine, IFrontEnd& frontEnd, ISerialLink& link, IAttemptObserver* pLog) {
  CUpdateApp app;
  app.SetAttemptObserver(pLog);
  app.InitInstance(commandLine.c_str(), frontEnd, link);
  return ExitStatusFor(app.Outcome());
}

// Prints text and says whether all of it went out.
bool PrintAll(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(ProgramNameFrom(argc > 0 ? argv[0] : nullptr));
  if (const char* pszBad = UnquotableArgument(argc, argv)) {
    Diagnose("the argument '" + VisibleText(pszBad) +
             "' holds both a blank and a double quote, which cannot be passed on as one option; leave one of them "
             "out.");
    return EXIT_BAD_OPTION;
  }
  const std::string commandLine = JoinArguments(argc, argv);
  const UpdateSettings settings = ParseCommandLine(commandLine.c_str());
  // Before anything is opened: a wrong form would otherwise mean no log or
  // no trace without a word.
  if (!settings.strBadOption.empty()) {
    Diagnose(settings.strBadOption + " (-help lists the options.)");
    return EXIT_BAD_OPTION;
  }
  // What prints must reach the console the program was started from. The
  // window leaves that console alone: its Ctrl-C is not the window's.
  const bool bConsole = settings.bConsole || settings.bHelp || settings.bListPorts ? AttachProcessConsole() : true;
  if (settings.bHelp) return PrintAll(HelpText(argv[0])) ? EXIT_SUCCESS : EXIT_OUTPUT;
  if (settings.bVersion) return PrintAll(VersionText(g_image)) ? EXIT_SUCCESS : EXIT_OUTPUT;
  // What the port numbering has to say goes to the terminal, once each.
  SetSystemPortNotice([](const std::string& line) { Diagnose(VisibleText(line)); });
  ReadPortSourcesAtStart();
  if (settings.bListPorts) return ListPorts(settings, stdout);
  TellExplicitPort(settings);

  CTraceFile traceFile;
  const bool bTrace = !settings.strTraceFile.empty() || settings.bTraceCut;
  if (bTrace && !OpenTrace(settings, traceFile)) return EXIT_TRACE_FILE;

  bool bWindow = false;
  std::unique_ptr<IFrontEnd> frontEnd = ChooseFrontEnd(settings, bConsole, argc, argv, bWindow);
  if (!frontEnd) {
    Diagnose("no window and no terminal to run in; start it with -console.");
    return EXIT_NO_FRONT_END;
  }

  // The window takes its messages through the error box, which shows the
  // boxes that the link's threads raise.
  CWindowLinkErrorBox errorBox(*frontEnd);
  CSerialLink link;
  link.SetErrorBox(&errorBox);
  const std::unique_ptr<CUpdateLog> updateLog = CreateUpdateLog(settings, errorBox, bWindow);
  CNotUpdatedNote notUpdated(updateLog.get(), [](const std::string& text) { Diagnose(text); });
  IAttemptObserver* pObserver = bWindow ? static_cast<IAttemptObserver*>(updateLog.get()) : &notUpdated;
  if (!bTrace) return RunUpdate(commandLine, errorBox, link, pObserver);
  traceFile.SetNotice([](const std::string& line) { Diagnose(line); });
  traceFile.Write(std::string(TRACE_FILE_HEAD) + ", image " + g_image.name + ", times in seconds\n");
  CTraceLink traced(
      link, [&traceFile](std::string_view line) { traceFile.Write(line); }, [] { return MonotonicMs(); });
  return RunUpdate(commandLine, errorBox, traced, pObserver);
}
