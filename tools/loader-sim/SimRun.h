// Runs the emulated device on its pseudo-terminal until the program is done
// with it or a signal ends the run; returns the exit status.
#pragma once

#include <ostream>

#include "tools/loader-sim/SimOptions.h"

namespace loadersim {

inline constexpr int EXIT_MISMATCH = 1;
inline constexpr int EXIT_USAGE = 2;

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace loadersim
