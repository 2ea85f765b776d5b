// kelvora-loader-sim: an emulated device loader on a pseudo-terminal.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/loader-sim/SimRun.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const loadersim::SimCommandLine command = loadersim::ParseSimCommandLine(args);
  if (!command.error.empty()) {
    std::cerr << "kelvora-loader-sim: " << command.error << '\n' << loadersim::SimUsage();
    return loadersim::EXIT_USAGE;
  }
  if (command.options.bHelp) {
    std::cout << loadersim::SimUsage();
    return 0;
  }
  return loadersim::RunSim(command.options, std::cout, std::cerr);
}
