// The machine's serial ports as -ports lists them: the registry view that
// port discovery reads, and what opening a port number would open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryView.h"
#include "ports/machine/SerialPorts.h"

// What holds a port number now.
struct SystemPortDevice {
  std::string path;       // what opening the number opens; "" when no device holds it
  std::string identity;   // what the number is kept under; "" where the system keeps it
  int nKept = 0;          // the number it keeps, when a ports directory entry holds that one now
  bool bNotKept = false;  // the number holds for this run only
};

struct SystemPorts {
  std::unique_ptr<IRegistryView> pRegistry;
  std::function<SystemPortDevice(int)> deviceOf;
  std::vector<AbsentPort> absent;  // entries of the ports directory whose device is gone
};

// One look at the machine serves both.
SystemPorts ReadSystemPorts();

// The registry view of this machine that port discovery reads: the tree
// synthesized from its serial devices on Linux, the system's registry with
// the port-number file's network ports beside it on Windows.
std::unique_ptr<IRegistryView> CreateSystemRegistry();

// Where the system's port numbering and its network ports tell what a user
// should know of them (a port-number file it cannot use, a number given
// again, a server that refuses the com port control option), one line at
// a time; each line once a run.
void SetSystemPortNotice(std::function<void(const std::string& line)> notice);
