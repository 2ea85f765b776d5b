// The one resolver from a port number (COMn) to a device path, with the
// numbering rule of SerialPorts.h that port discovery uses as well.
#pragma once

#include <string>

// The device path of COM<nPort>, or "" when no device is known for it.
// KELVORA_COM_DIR, when set, names a directory whose entry comN is COMn.
std::string ResolvePortPath(int nPort);
