// Runs mkimage for parsed options: reads the release, builds the image and
// writes the source. Faults go to `err` as one line each; returns the exit
// status.
#pragma once

#include <ostream>

#include "tools/mkimage/CommandLine.h"

namespace mkimage {

inline constexpr int TOOL_EXIT_FAILURE = 1;
inline constexpr int TOOL_EXIT_USAGE = 2;

int RunTool(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace mkimage
