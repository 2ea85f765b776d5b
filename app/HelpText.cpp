#include "app/HelpText.h"

#include <string_view>

namespace {

// A line of the update log, from an update against the emulator.
constexpr const char* EXAMPLE_LOG_LINE =
    "2026-12-16T21:28:22+00:00,13.5,station-3,COM1,0,44019,Update was succesful.,0.1.0,KV-TEXT-SAMPLE,0xD721,text,,"
    "/dev/ttyUSB0,usb:0403:6001:sn=A50285BI:if=00,F3231015,38400,25,30,2,0x80FA,0x80FA";

// The name without its folder, '/' or '\\' (Windows) before it.
std::string_view ProgramName(const char* pszProgram) {
  const std::string_view path = pszProgram != nullptr ? pszProgram : "";
  const std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  return name.empty() ? std::string_view("kelvora-update") : name;
}

}  // namespace

std::string HelpText(const char* pszProgram) {
  std::string text = "Usage: ";
  text += ProgramName(pszProgram);
  return text +
         " [options]\n"
         "Writes the firmware image built into this program into a device over a serial line.\n"
         "Options begin with - or /; letter case is ignored; unknown options are ignored.\n"
         "\n"
         "  -comN          use serial port COMN (N from 1 to 6) without the port chooser;\n"
         "                 ports above COM6 are picked in the chooser\n"
         "  -NRC           skip port discovery: the chooser offers COM1 to COM6\n"
         "  -B             do not switch to a higher line speed\n"
         "  -even          even parity instead of none\n"
         "  -stopbit       one stop bit instead of two\n"
         "  -ADxy          device address characters x and y (default AA)\n"
         "  -TOn           reply time-out factor n (1 to 9)\n"
         "  -jspXXXXXXXX   greet the device with these four hexadecimal bytes (default 7F200101)\n"
         "  -brenzel       brenzel device variant (text family)\n"
         "  -lumatra       lumatra device variant (binary family, 38400 bit/s)\n"
         "  -dspavr        dspavr device variant\n"
         "  -mega128       mega128 device variant\n"
         "  -adr16         adr16 device variant\n"
         "  -console       run in the terminal instead of a window\n"
         "  -ports         list the serial ports with their COM numbers and exit\n"
         "  -trace=FILE    write every byte sent and received, timestamped and decoded, to FILE\n"
         "  -log=FILE      append one line per update attempt to FILE (see below); also KELVORA_UPDATE_LOG=FILE\n"
         "  -version       print the program's version and the release it carries, and exit\n"
         "  -help, -?, /?  print this help and exit\n"
         "\n"
         "Exit status:\n"
         "  0  the device was updated\n"
         "  1  programming error\n"
         "  2  no connection to the device\n"
         "  3  aborted by the user (or closed before an attempt ended)\n"
         "  4  the image does not fit the device\n"
         "  5  no port chosen, or the port could not be opened\n"
         "  6  the compiled-in image header is not valid\n"
         "  7  neither a window nor a terminal to run in\n"
         "  8  the device was updated, but it did not confirm the checksum\n"
         "  9  the window's timer could not be started\n"
         "  10 the trace file could not be opened\n"
         "  11 an argument holds both a blank and a double quote\n"
         "  12 the output of -help, -version or -ports could not be written\n"
         "  13 the line to the device was lost during the attempt\n"
         "\n"
         "Update log (-log=FILE): one CSV line per attempt, appended; a new file starts with the column names.\n"
         "Several programs may write one log at once. The columns:\n"
         "  time             start of the attempt, ISO 8601 with the offset from UTC\n"
         "  duration_s       seconds the attempt took\n"
         "  host             this computer's name\n"
         "  port             COMn\n"
         "  exit_status      the exit status the attempt gives (above)\n"
         "  message          number of the message that told the outcome\n"
         "  outcome          its text\n"
         "  version          this program's version\n"
         "  release          the release this program carries\n"
         "  kind             its kind word\n"
         "  family           text or binary\n"
         "  options          the options that change how the device is spoken to\n"
         "  device_path      the port's device\n"
         "  device_identity  its identity (USB vendor, product, serial number), where known\n"
         "  device_answer    text family: the version answer; binary family: the class bytes\n"
         "  baud             line speed in bit/s used for programming\n"
         "  records          records (text) or blocks (binary) sent\n"
         "  sendings         request frames sent while programming, resendings included\n"
         "  resends          of those, the ones sent again\n"
         "  image_checksum   text family: the checksum of the release\n"
         "  device_checksum  text family: the checksum the device reported\n"
         "Example:\n"
         "  " +
         EXAMPLE_LOG_LINE + "\n";
}
