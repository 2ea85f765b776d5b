// The machine's serial devices with their COM numbers, as port discovery and
// port opening see them:
//
// 1. An entry comN of the directory named by KELVORA_COM_DIR (usually a
//    symbolic link to a device) is COMN, N from 1 to 999; it is never kept.
// 2. A device keeps the number its identity holds in the port-number file
//    (PortNumberFile.h) or was given earlier in this run.
// 3. A new on-board UART ttySk takes COM(k+1) when that number is free;
//    every other new device takes the lowest free number. Both are kept.
//
// Network addresses are rows too, never found by a scan: a comN entry that
// is a regular file holding the address, or a line "COMn ADDRESS" of the
// port-number file (NetPortRows.h). No device is given their numbers.
//
// When no number is free, a new device takes the number of the device
// absent longest.
//
// The identity: vendor, product, serial number and interface of a USB device
// (its socket when it has no serial number, or when clones were ever seen to
// share it), else its device node.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int MAX_SERIAL_PORT_NUMBER = 999;

enum class SerialKind { ComDir, OnBoard, Usb, Bluetooth, Network, Other };

struct SerialPortInfo {
  int nPort = 0;             // n of COMn
  std::string path;          // what to open, e.g. /dev/ttyUSB0
  std::string friendlyName;  // e.g. "FT232R USB UART (/dev/ttyUSB0)"
  SerialKind kind = SerialKind::Other;
  std::string hardwareId;  // e.g. "VID_0403&PID_6001", "ttyS" (no '\\')
  std::string instanceId;  // unique among the ports (no '\\')
  std::string identity;    // what the number is kept under, e.g. "usb:0403:6001:sn=A50285BI:if=00"
  int nKept = 0;           // the number it keeps, when a ports directory entry holds that one now
  bool bConsole = false;   // the system console: a login or kernel messages may use it
  bool bNotKept = false;   // the number holds for this run only: the port-number file could not be used
};

class CPortNumbers;

struct SerialPortSources {
  std::string comDir;              // KELVORA_COM_DIR; empty: none
  std::string sysfsRoot = "/sys";  // where class/tty lives
  std::string devDir = "/dev";     // where the tty nodes of sysfs devices are
  // Asks an on-board port for its UART type (0: no UART behind it); nothing
  // when it could not be asked. Used only where sysfs cannot tell, since
  // opening a UART moves its modem lines. Null: no port is asked.
  std::function<std::optional<int>(const std::string& devicePath)> uartType;
  std::string procDir;                  // where "consoles" lists the system consoles; empty: not read
  std::string numbersFile;              // the port-number file; empty: numbers are not kept across runs
  CPortNumbers* pRunNumbers = nullptr;  // numbers given in this run, kept for its rest; null: none
  std::string seen;                     // when the devices are seen (SeenStamp); empty: now
  // Told, one line each, what a user should know of the numbering: a file
  // that cannot be used, a number given again. Null: nobody is told.
  std::function<void(const std::string& line)> notice;
};

// Where the system's sources send their notices (stderr, say); the same
// line is passed on once a run.
void SetSerialPortNotice(std::function<void(const std::string& line)> notice);

// The sources of this machine for discovery: KELVORA_COM_DIR, /sys, /dev,
// the port-number file and this run's numbers, TIOCGSERIAL where sysfs cannot tell.
SerialPortSources SystemSerialPortSources();
// The same without asking any port: for opening.
SerialPortSources SystemOpenSources();

// Every port the sources give, in ascending port number.
std::vector<SerialPortInfo> EnumerateSerialPorts(const SerialPortSources& sources);

// An entry comN of the ports directory that leads to no device now: it
// keeps its number from every other device, but there is nothing to open.
struct AbsentPort {
  int nPort = 0;
  std::string entry;   // the entry's own path
  std::string target;  // where its link leads, "" when it is no link
};
std::vector<AbsentPort> AbsentComDirPorts(const SerialPortSources& sources);

// The device path of COM<nPort>: the device that holds that number now, "" when absent.
std::string PortPathOf(const SerialPortSources& sources, int nPort);

enum class PortCheck {
  Same,       // the path still leads to the device
  Different,  // the path leads to another device now
  Gone,       // the path leads to no serial device
};
// Whether path still leads to the device of identity; reads, never opens.
PortCheck CheckPortDevice(const SerialPortSources& sources, const std::string& path, const std::string& identity);
