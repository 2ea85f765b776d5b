// The serial devices each source gives, before the numbering rule of
// PortNumbering.h gives them their COM numbers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ascii/VisibleText.h"
#include "ports/machine/SerialPorts.h"

struct SerialCandidate {
  SerialPortInfo info;      // nPort still 0
  std::string description;  // "FT232R USB UART": the name without the path
  std::string socket;       // a USB device's place on the bus, "1-2.3"; else empty
  std::string realPath;     // the device node with every link resolved, when it exists
  int nUsual = 0;           // an on-board UART's usual number, else 0
  bool bUndecided = false;  // an on-board slot that neither sysfs nor a probe could judge
  bool bAbsent = false;     // a ports directory entry that leads to no device now: holds its number, not listed
};

// The devices that sysfs lists with hardware behind them, the system
// console marked. Adapters that share an identity (clones with one serial
// number) are not told apart yet: numbering does that, by their sockets.
// Without a probe in sources, an on-board slot that sysfs cannot judge is
// listed as undecided.
std::vector<SerialCandidate> ReadSysfsSerialDevices(const SerialPortSources& sources);

// The entries comN of the directory, sorted by name; one per number. An
// entry is a link to a device, or a regular file holding a network address
// on one line (NetPortRows.h); notice is told of a file that holds none.
// An entry that leads to no device is absent: its path is the entry's own.
std::vector<SerialCandidate> ReadComDirEntries(const std::string& comDir,
                                               const std::function<void(const std::string& line)>& notice = nullptr);

// "description (path)" within PORT_NAME_LIMIT bytes: the description is cut,
// at a character boundary, so that the path always shows.
std::string FriendlyPortName(const std::string& description, const std::string& path);

inline constexpr std::size_t PORT_NAME_LIMIT = 127;  // bytes, as the port table holds them
