// Network ports on Windows: Windows numbers its own serial ports, so only
// the address lines of the port-number file (%LOCALAPPDATA%\kelvora\ports,
// "COM12 rfc2217://10.1.2.3:4001", see NetPortRows.h) are the program's to
// add beside them.
#pragma once

#include <string>
#include <vector>

#include "ports/machine/SerialPorts.h"

// Where the file lives for this user; "" when LOCALAPPDATA is not set.
std::string Win32NetPortFilePath();

// The network rows of the file at path, bad addresses said to the network
// ports' notice; none when the file is missing or unreadable.
std::vector<SerialPortInfo> ReadWin32NetPorts(const std::string& path);

// The rows of this user's file.
std::vector<SerialPortInfo> SystemNetPorts();
