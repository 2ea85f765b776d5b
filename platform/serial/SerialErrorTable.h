// The system's error numbers as the link tells them apart: each system's
// half (SerialDevicePosix.cpp, SerialDeviceWin32.cpp) lists its own, and
// SerialDevice.cpp's StatusFromSystemError looks them up for both.
#pragma once

#include <span>

#include "platform/serial/SerialDevice.h"

struct SerialErrorEntry {
  int nSystemCode;
  SerialError nError;
};

// Every number that is not a plain Failed, 0 (None) among them.
std::span<const SerialErrorEntry> SystemSerialErrors();
