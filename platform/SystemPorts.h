// The machine's serial ports as -ports lists them: the registry view that
// port discovery reads, and what opening a port number would open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/RegistryView.h"

struct SystemPorts {
  std::unique_ptr<IRegistryView> pRegistry;
  std::function<std::string(int)> pathOf;  // "" when no device is known for the number
};

// One look at the machine serves both.
SystemPorts ReadSystemPorts();
