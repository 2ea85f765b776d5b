// The option -ports: the port table as the chooser would list it, one port
// per line with its device path and what its number is kept under, printed
// without opening a window.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "ports/PortTable.h"
#include "ports/machine/SerialPorts.h"

struct ListedDevice {
  std::string path;       // "" when no device holds the number
  std::string identity;   // what the number is kept under
  int nKept = 0;          // the number it keeps, when a ports directory entry holds that one now
  bool bNotKept = false;  // the number holds for this run only: the port-number file could not be used
};

// One line per row in use: the chooser's entry, then the path that opening
// the port would use when the entry does not show it already, then the
// identity. deviceOf tells what holds a number now; a row that names no
// device takes its path and identity from there. An entry of the ports
// directory whose device is gone is said where its number stands, on its
// row or on a line of its own: the chooser does not offer it.
std::vector<std::string> PortListingLines(const PortTable& table, const std::function<ListedDevice(int)>& deviceOf,
                                          const std::vector<AbsentPort>& absent = {});

// Fills a table as start-up would with these settings and prints its
// lines to out; returns the exit status: 0, or EXIT_OUTPUT when out could
// not take them.
int ListPorts(const UpdateSettings& settings, std::FILE* out);
