// The machine's serial devices with their COM numbers: the one numbering rule
// that port discovery and port opening share.
//
// 1. An entry comN of the directory named by KELVORA_COM_DIR (usually a
//    symbolic link to a device) is COMN, N from 1 to 999.
// 2. An on-board UART ttySk is COM(k+1) unless rule 1 took that number.
// 3. Every other device sysfs lists with hardware behind it, and an on-board
//    UART whose number was taken, gets the lowest free number, in the order
//    of an identity that does not depend on the order of plugging: vendor,
//    product, serial number and interface of a USB device (its place on the
//    bus when it has no serial number), else its device path in sysfs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int MAX_SERIAL_PORT_NUMBER = 999;

enum class SerialKind { ComDir, OnBoard, Usb, Bluetooth, Other };

struct SerialPortInfo {
  int nPort = 0;               // n of COMn
  std::string path;            // what to open, e.g. /dev/ttyUSB0
  std::string friendlyName;    // e.g. "FT232R USB UART (/dev/ttyUSB0)"
  SerialKind kind = SerialKind::Other;
  std::string hardwareId;      // e.g. "VID_0403&PID_6001", "ttyS" (no '\\')
  std::string instanceId;      // unique among the ports (no '\\')
};

struct SerialPortSources {
  std::string comDir;               // KELVORA_COM_DIR; empty: none
  std::string sysfsRoot = "/sys";   // where class/tty lives
  std::string devDir = "/dev";      // where the tty nodes of sysfs devices are
  // The UART type of an on-board port (0: no UART behind it); nothing when
  // the port could not be asked. The sysfs "type" attribute answers then.
  std::function<std::optional<int>(const std::string& devicePath)> uartType;
};

// The sources of this machine: KELVORA_COM_DIR, /sys, /dev, TIOCGSERIAL.
SerialPortSources SystemSerialPortSources();

// Every port the sources give, in ascending port number.
std::vector<SerialPortInfo> EnumerateSerialPorts(const SerialPortSources& sources);
