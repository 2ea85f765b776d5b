// Where port COMn is: the one resolver that opening a port uses, with the
// numbering rule of SerialPorts.h that discovery uses as well.
#pragma once

#include <string>

// The device path of COMn on this machine; "" when no device has that number.
std::string ResolvePortPath(int nPort);
