// mkimage's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mkimage {

enum class Mode { Help, Hex, Table, Sample, WriteSampleHex };

struct Options {
  Mode mode = Mode::Help;
  std::string hexPath;     // Hex: the release; WriteSampleHex: the file to write
  std::string tablePath;   // Table: the release as a table of records
  std::string hexOutPath;  // Table: also write the records' data bytes here as Intel HEX
  std::string name;
  std::uint16_t kind = 0;
  std::string outPath;  // the generated source
  std::string symbol = "g_image";
  // Text family: the checksum that comes with the release, embedded as given
  // instead of the one mkimage works out.
  std::optional<std::uint16_t> checksum;
};

struct CommandLine {
  Options options;
  std::string error;  // empty when the arguments make sense
};

// `args` leaves out the program name.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

std::string_view Usage();

}  // namespace mkimage
