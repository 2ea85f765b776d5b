// mkimage: turns a firmware release into the C++ source of the image
// compiled into the program. Run with --help for usage.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/mkimage/CommandLine.h"
#include "tools/mkimage/Tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const mkimage::CommandLine line = mkimage::ParseCommandLine(args);
  if (!line.error.empty()) {
    std::cerr << "mkimage: error: " << line.error << "; run mkimage --help for usage\n";
    return mkimage::TOOL_EXIT_USAGE;
  }
  return mkimage::RunTool(line.options, std::cout, std::cerr);
}
