#include "tools/mkimage/CommandLine.h"

#include <charconv>
#include <initializer_list>
#include <map>
#include <optional>

#include "image/FirmwareImage.h"
#include "tools/mkimage/ImageBuilder.h"
#include "tools/mkimage/SourceWriter.h"

namespace mkimage {

namespace {

constexpr std::string_view USAGE =
    "usage: mkimage --hex FILE --name NAME --kind KIND --out FILE [--symbol NAME] [--checksum N]\n"
    "       mkimage --table FILE --name NAME --kind KIND --out FILE [--symbol NAME] [--checksum N]\n"
    "               [--hex-out FILE]\n"
    "       mkimage --sample --out FILE [--symbol NAME]\n"
    "       mkimage --write-sample-hex FILE\n"
    "\n"
    "Writes a C++ source defining the firmware image compiled into the program.\n"
    "  --hex FILE               the release as an Intel HEX file (addresses 0x0000..0xFFFF); the\n"
    "                           two values after each record's data are its CRC-16, worked out\n"
    "  --table FILE             the release as a table of records, embedded as given: lines\n"
    "                           'AAAA: VV VV ...' with 130 (binary) or 18 (text) values each\n"
    "  --hex-out FILE           with --table: also write the records' data bytes as Intel HEX\n"
    "  --name NAME              the release's name, printable ASCII\n"
    "  --kind KIND              0xD721 (text family), 0xD723 or 0xD724 (binary family)\n"
    "  --checksum N             text family: the checksum that comes with the release, embedded\n"
    "                           as given instead of the one worked out from the data\n"
    "  --sample                 embed the built-in sample release instead of a HEX file\n"
    "  --write-sample-hex FILE  write the built-in sample release as Intel HEX\n"
    "  --out FILE               the C++ source to write\n"
    "  --symbol NAME            the FirmwareImage variable to define (default g_image)\n";

using Values = std::map<std::string_view, std::string>;

bool TakesValue(std::string_view option) {
  return option == "--hex" || option == "--table" || option == "--hex-out" || option == "--name" ||
         option == "--kind" || option == "--out" || option == "--symbol" || option == "--write-sample-hex" ||
         option == "--checksum";
}

std::string CollectValues(std::span<const std::string_view> args, Values& values) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    const bool flag = option == "--sample" || option == "--help" || option == "-h";
    if (!flag && !TakesValue(option)) return "unknown option '" + std::string(option) + "'";
    if (values.contains(option)) return std::string(option) + " is given twice";
    if (flag) {
      values[option];
      continue;
    }
    if (i + 1 == args.size()) return std::string(option) + " needs a value";
    values[option] = std::string(args[++i]);
  }
  return {};
}

std::optional<std::uint16_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || fault != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string OnlyWith(const Values& values, std::initializer_list<std::string_view> allowed, std::string_view mode) {
  for (const auto& [option, value] : values) {
    bool known = false;
    for (std::string_view a : allowed) known = known || a == option;
    if (!known) return std::string(option) + " does not go with " + std::string(mode);
  }
  return {};
}

std::string Require(const Values& values, std::initializer_list<std::string_view> needed, std::string_view mode) {
  for (std::string_view option : needed) {
    if (!values.contains(option)) return std::string(mode) + " needs " + std::string(option);
  }
  return {};
}

// --hex or --table: a release with its name and kind.
std::string ReadReleaseMode(const Values& values, Options& options) {
  const bool bTable = options.mode == Mode::Table;
  const std::string_view mode = bTable ? "--table" : "--hex";
  if (auto fault =
          bTable
              ? OnlyWith(values, {"--table", "--name", "--kind", "--out", "--symbol", "--checksum", "--hex-out"}, mode)
              : OnlyWith(values, {"--hex", "--name", "--kind", "--out", "--symbol", "--checksum"}, mode);
      !fault.empty()) {
    return fault;
  }
  if (auto fault = Require(values, {"--name", "--kind", "--out"}, mode); !fault.empty()) return fault;
  const std::optional<std::uint16_t> kind = ParseNumber(values.at("--kind"));
  if (!kind) return "kind '" + values.at("--kind") + "' is not a number; use 0xD721, 0xD723 or 0xD724";
  if (auto fault = CheckKind(*kind)) return *fault;
  if (auto fault = CheckName(values.at("--name"))) return *fault;
  if (values.contains("--checksum")) {
    if (*kind != IMAGE_KIND_TEXT) return "--checksum is for the text family (kind 0xD721) only";
    options.checksum = ParseNumber(values.at("--checksum"));
    if (!options.checksum) return "checksum '" + values.at("--checksum") + "' is not a 16-bit number";
  }
  if (bTable) {
    options.tablePath = values.at("--table");
    if (values.contains("--hex-out")) options.hexOutPath = values.at("--hex-out");
  } else {
    options.hexPath = values.at("--hex");
  }
  options.name = values.at("--name");
  options.kind = *kind;
  return {};
}

std::string ReadSampleMode(const Values& values) {
  if (auto fault = OnlyWith(values, {"--sample", "--out", "--symbol"}, "--sample"); !fault.empty()) return fault;
  return Require(values, {"--out"}, "--sample");
}

std::string ReadOutput(const Values& values, Options& options) {
  options.outPath = values.at("--out");
  if (values.contains("--symbol")) options.symbol = values.at("--symbol");
  return CheckSymbol(options.symbol).value_or("");
}

std::string ReadMode(const Values& values, Options& options) {
  if (values.contains("--help") || values.contains("-h")) return {};
  const int modes = values.contains("--hex") + values.contains("--table") + values.contains("--sample") +
                    values.contains("--write-sample-hex");
  if (modes != 1) return "give exactly one of --hex, --table, --sample or --write-sample-hex";
  if (values.contains("--write-sample-hex")) {
    options.mode = Mode::WriteSampleHex;
    options.hexPath = values.at("--write-sample-hex");
    return OnlyWith(values, {"--write-sample-hex"}, "--write-sample-hex");
  }
  options.mode = values.contains("--hex") ? Mode::Hex : values.contains("--table") ? Mode::Table : Mode::Sample;
  const std::string fault = options.mode == Mode::Sample ? ReadSampleMode(values) : ReadReleaseMode(values, options);
  return fault.empty() ? ReadOutput(values, options) : fault;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  Values values;
  result.error = CollectValues(args, values);
  if (result.error.empty()) result.error = ReadMode(values, result.options);
  return result;
}

std::string_view Usage() { return USAGE; }

}  // namespace mkimage
