#include "app/SystemStart.h"

// A line of the update log, from an update against the emulator.
const char* SystemLogExample() {
  return "2026-12-16T21:28:22+00:00,13.5,pc-17,COM1,0,44019,Update was succesful.,0.1.0,KV-TEXT-SAMPLE,0xD721,text,,"
         "/dev/ttyUSB0,usb:0403:6001:sn=A50285BI:if=00,F3231015,38400,25,30,2,0x80FA,0x80FA,line-2,jdoe";
}

const char* SystemPortsHelp() {
  return "Ports: COMn as this program numbers the machine's serial devices (-ports lists them). A device keeps its\n"
         "number in the port-number file; KELVORA_COM_DIR=DIR makes an entry DIR/comN (a link to a device such as\n"
         "/dev/ttyUSB0, or a file holding a network address such as rfc2217://10.1.2.3:4001) COMN.\n";
}

// Linux reads its sources when the ports are discovered or opened; reading
// them earlier would also write the port-number file, which is the
// numbering's to do.
void ReadPortSourcesAtStart() {}
