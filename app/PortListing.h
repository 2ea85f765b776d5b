// The option -ports: the port table as the chooser would list it, one port
// per line with its device path, printed without opening a window.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "ports/PortTable.h"

// One line per row in use: the chooser's entry, then the path that opening
// the port would use when the entry does not show it already.
std::vector<std::string> PortListingLines(const PortTable& table, const std::function<std::string(int)>& pathOf);

// Fills a table as start-up would with these settings and prints its
// lines to out; returns the exit status, 0.
int ListPorts(const UpdateSettings& settings, std::FILE* out);
