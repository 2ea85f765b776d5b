#include "tools/mkimage/Tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "image/FirmwareImage.h"
#include "tools/mkimage/ImageBuilder.h"
#include "tools/mkimage/IntelHexReader.h"
#include "tools/mkimage/IntelHexWriter.h"
#include "tools/mkimage/SampleRelease.h"
#include "tools/mkimage/SourceWriter.h"
#include "tools/mkimage/TableReader.h"

namespace mkimage {

namespace {

std::optional<std::string> ReadFile(const std::string& path, std::string_view option, std::ostream& err) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file) {
    err << "mkimage: error: cannot read " << path << ": " << std::strerror(errno) << "; check the " << option
        << " path\n";
    return std::nullopt;
  }
  return text.str();
}

// Writes beside the target and renames, so a failed run leaves no half file
// that a build could take as up to date.
bool WriteFile(const std::string& path, const std::string& text, std::ostream& err) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
      err << "mkimage: error: cannot write " << temporary << ": " << std::strerror(errno)
          << "; check the output folder\n";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code fault;
  std::filesystem::rename(temporary, path, fault);
  if (fault) err << "mkimage: error: cannot write " << path << ": " << fault.message() << "; check the output path\n";
  return !fault;
}

void WarnIfPastLimit(const BuiltImage& image, std::string_view origin, std::ostream& err) {
  const BuiltRecord& last = image.records.back();
  const std::size_t end = last.address + last.bytes.size() - 1;
  if (end < IMAGE_ADDRESS_LIMIT) return;
  char text[160];
  std::snprintf(text, sizeof text, ": warning: the image ends at 0x%04zX; a valid image ends below 0x%04X\n", end,
                static_cast<unsigned>(IMAGE_ADDRESS_LIMIT));
  err << origin << text;
}

// The checksum given with the release, the image's source, and with a table
// the records' data as Intel HEX.
int Emit(BuildResult& built, const std::string& origin, const Options& options, std::ostream& out, std::ostream& err) {
  if (!built.error.empty()) {
    err << "mkimage: error: " << built.error << '\n';
    return TOOL_EXIT_FAILURE;
  }
  WarnIfPastLimit(built.image, origin, err);
  BuiltImage& image = built.image;
  if (options.checksum) {
    char text[128];
    std::snprintf(text, sizeof text, "mkimage: checksum 0x%04X embedded as given (worked out from the data: 0x%04X)\n",
                  static_cast<unsigned>(*options.checksum), static_cast<unsigned>(image.checksum));
    out << text;
    image.checksum = *options.checksum;
  }
  const std::string fileName = std::filesystem::path(origin).filename().string();
  const std::string source = WriteImageSource(image, options.symbol, fileName);
  if (!WriteFile(options.outPath, source, err)) return TOOL_EXIT_FAILURE;
  if (options.hexOutPath.empty()) return 0;
  return WriteFile(options.hexOutPath, WriteIntelHex(RecordMemory(image.records)), err) ? 0 : TOOL_EXIT_FAILURE;
}

int Generate(const std::string& hexText, const std::string& origin, std::string name, std::uint16_t kind,
             const Options& options, std::ostream& out, std::ostream& err) {
  const HexReadResult read = ReadIntelHex(hexText);
  if (read.error) {
    err << origin << ':' << read.error->line << ": error: " << read.error->message << '\n';
    return TOOL_EXIT_FAILURE;
  }
  BuildResult built = BuildImage(read.memory, kind, std::move(name));
  return Emit(built, origin, options, out, err);
}

int GenerateFromTable(const std::string& tableText, const Options& options, std::ostream& out, std::ostream& err) {
  const TableReadResult read = ReadImageTable(tableText, RecordValues(options.kind));
  if (read.error) {
    err << options.tablePath << ':' << read.error->line << ": error: " << read.error->message << '\n';
    return TOOL_EXIT_FAILURE;
  }
  BuildResult built = BuildTableImage(read.records, options.kind, options.name);
  out << "mkimage: " << read.records.size() << " records embedded as the table gives them\n";
  return Emit(built, options.tablePath, options, out, err);
}

}  // namespace

int RunTool(const Options& options, std::ostream& out, std::ostream& err) {
  switch (options.mode) {
    case Mode::Help:
      out << Usage();
      return 0;
    case Mode::WriteSampleHex:
      return WriteFile(options.hexPath, WriteIntelHex(SampleMemory()), err) ? 0 : TOOL_EXIT_FAILURE;
    case Mode::Sample:  // through the HEX reader, as a real release goes
      return Generate(WriteIntelHex(SampleMemory()), "sample.hex", std::string(SAMPLE_NAME), SAMPLE_KIND, options, out,
                      err);
    case Mode::Hex:
      if (const std::optional<std::string> text = ReadFile(options.hexPath, "--hex", err)) {
        return Generate(*text, options.hexPath, options.name, options.kind, options, out, err);
      }
      return TOOL_EXIT_FAILURE;
    case Mode::Table:
      if (const std::optional<std::string> text = ReadFile(options.tablePath, "--table", err)) {
        return GenerateFromTable(*text, options, out, err);
      }
      return TOOL_EXIT_FAILURE;
  }
  return TOOL_EXIT_FAILURE;
}

}  // namespace mkimage
