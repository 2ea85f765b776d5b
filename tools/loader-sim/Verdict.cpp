#include "tools/loader-sim/Verdict.h"

#include <fstream>
#include <sstream>

#include "tools/loader-sim/Device.h"
#include "tools/mkimage/IntelHexReader.h"

namespace loadersim {

namespace {

std::optional<std::string> ReadText(const std::string& strPath, std::string& error) {
  std::ifstream file(strPath, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file) {
    error = strPath + ": cannot read the file";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

std::optional<std::vector<mkimage::TableRecord>> LoadReleaseTable(const std::string& strPath, std::size_t nValues,
                                                                  std::string& error) {
  const std::optional<std::string> text = ReadText(strPath, error);
  if (!text) return std::nullopt;
  mkimage::TableReadResult read = mkimage::ReadImageTable(*text, nValues);
  if (read.error) {
    error = strPath + ":" + std::to_string(read.error->line) + ": not a valid table of records: " + read.error->message;
    return std::nullopt;
  }
  return std::move(read.records);
}

mkimage::SparseMemory TableMemory(const std::vector<mkimage::TableRecord>& table) {
  mkimage::SparseMemory memory;
  for (const mkimage::TableRecord& record : table) {
    for (std::size_t i = 0; i + 2 < record.values.size() && record.address + i < FLASH_SIZE; ++i) {
      memory.Set(static_cast<std::uint16_t>(record.address + i), record.values[i]);
    }
  }
  return memory;
}

std::optional<mkimage::SparseMemory> LoadRelease(const std::string& strPath, std::string& error) {
  const std::optional<std::string> text = ReadText(strPath, error);
  if (!text) return std::nullopt;
  mkimage::HexReadResult read = mkimage::ReadIntelHex(*text);
  if (read.error) {
    error = strPath + ":" + std::to_string(read.error->line) + ": not valid Intel HEX: " + read.error->message;
    return std::nullopt;
  }
  if (read.memory.Empty()) {
    error = strPath + ": the file gives no bytes";
    return std::nullopt;
  }
  return std::move(read.memory);
}

std::vector<std::uint8_t> ReleaseFlash(const mkimage::SparseMemory& release) {
  std::vector<std::uint8_t> flash(FLASH_SIZE, FLASH_ERASED);
  for (std::size_t i = 0; i < FLASH_SIZE; ++i) flash[i] = release.At(i);
  return flash;
}

int FirstDifference(const std::vector<std::uint8_t>& flash, const mkimage::SparseMemory& release) {
  for (std::size_t i = 0; i < FLASH_SIZE; ++i) {
    if (release.IsGiven(i) && (i >= flash.size() || flash[i] != release.At(i))) return static_cast<int>(i);
  }
  return -1;
}

bool WriteFlashFile(const std::string& strPath, const std::vector<std::uint8_t>& flash, std::string& error) {
  std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
  file.close();
  if (!file) error = strPath + ": cannot write the flash";
  return static_cast<bool>(file);
}

}  // namespace loadersim
