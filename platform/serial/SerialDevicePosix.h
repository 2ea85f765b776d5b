// The termios serial device with the driver calls that its tests replace.
#pragma once

#include <functional>
#include <memory>

#include "platform/serial/SerialDevice.h"

// The driver's serial flags (ASYNC_LOW_LATENCY among them) of an open port.
// getFlags is false for a port that is no USB bridge or whose driver has no
// such flags; setFlags is false when the driver refuses.
struct SerialDriverCalls {
  std::function<bool(int fd, int& nFlags)> getFlags;
  std::function<bool(int fd, int nFlags)> setFlags;
};

// TIOCGSERIAL and TIOCSSERIAL, for USB bridges only.
SerialDriverCalls SystemSerialDriverCalls();

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice(SerialDriverCalls calls);
