// The device a port's link opens: the system's serial device for device
// paths, the network device for network addresses; each Open picks by the
// path it is given.
#pragma once

#include <memory>

#include "netport/NetSerialDevice.h"
#include "platform/serial/SerialDevice.h"

std::unique_ptr<ISerialDevice> CreatePortDevice(std::unique_ptr<ISerialDevice> pSystemDevice,
                                                NetDeviceOptions options = {});
// The port device over this system's serial device.
std::unique_ptr<ISerialDevice> CreatePortDevice();
