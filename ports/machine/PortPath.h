// From a port number (COMn) to the device to open, through the numbers the
// machine's serial devices keep (SerialPorts.h).
#pragma once

#include <string>

// The device path of COM<nPort>, or "" when no device holds that number now.
// Asks no port: only sysfs, the ports directory and the kept numbers.
std::string ResolvePortPath(int nPort);

// Whether the device found at path at discovery, of identity, is still
// there: false when path now leads to another device. A path that leads
// nowhere, or a row that names no device, is not refused here: opening
// it tells.
bool PortStillLeadsTo(const std::string& path, const std::string& identity);

// Whether the device at path is the system console: the console device, the
// first virtual terminal, or a tty the kernel console is on (the roots are
// where sysfs and proc are mounted). Never on Windows.
bool IsSystemConsolePath(const std::string& path, const std::string& sysfsRoot = "/sys",
                         const std::string& procDir = "/proc");
