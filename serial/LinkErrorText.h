// The texts of the link's error box.
#pragma once

#include <string>

#include "platform/serial/SerialDevice.h"

// The system's text for status, with what the user can do about it; a lost
// line of a network port (bNetwork) points at its server, not at a cable.
std::string DescribeLinkError(const SerialStatus& status, bool bNetwork = false);
// "ATTENTION:  Error <code> (COM<port>)", an empty line, then the text.
std::string LinkErrorBoxText(int nCode, int nPort, const SerialStatus& status, bool bNetwork = false);
