#include "app/SystemStart.h"

#include "ports/machine/Win32NetPorts.h"

// A line of the update log, from an update against the emulator.
const char* SystemLogExample() {
  return "2026-12-16T21:28:22+00:00,13.5,pc-17,COM1,0,44019,Update was succesful.,0.1.0,KV-TEXT-SAMPLE,0xD721,text,,"
         "\\\\.\\COM1,,F3231015,38400,25,30,2,0x80FA,0x80FA,line-2,jdoe";
}

const char* SystemPortsHelp() {
  return "Ports: COMn as Windows numbers its serial ports (the registry's serial device map; -ports lists them).\n"
         "Network ports: a line \"COMn ADDRESS\" of %LOCALAPPDATA%\\kelvora\\ports makes a network address COMn,\n"
         "e.g. \"COM12 rfc2217://10.1.2.3:4001\" (RFC 2217) or \"COM13 tcp://10.1.2.3:4002\" (raw TCP).\n";
}

void ReadPortSourcesAtStart() { static_cast<void>(SystemNetPorts()); }
