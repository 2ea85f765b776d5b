// Cuts release memory into the records the device is written with and works
// out the header's checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkimage/SparseMemory.h"
#include "tools/mkimage/TableReader.h"

namespace mkimage {

struct BuiltRecord {
  std::uint16_t address;
  std::vector<std::uint8_t> bytes;  // 128 (binary family) or 16 (text family)
  std::uint16_t crc;                // the two values after the bytes: their CRC-16/KERMIT, or a table's own
};

struct BuiltImage {
  std::string name;
  std::uint16_t kind = 0;
  std::uint16_t checksum = 0;  // text family: CRC over the programmed span; binary: 0
  std::vector<BuiltRecord> records;
};

struct BuildResult {
  BuiltImage image;
  std::string error;  // empty when the image was built
};

// Why `kind` is not an image kind, or nothing.
std::optional<std::string> CheckKind(std::uint16_t kind);
// Why `name` cannot be an image name, or nothing.
std::optional<std::string> CheckName(std::string_view name);

// Records are the aligned blocks of the family's size that hold any given
// byte, in address order; bytes not given are 0xFF.
BuildResult BuildImage(const SparseMemory& memory, std::uint16_t kind, std::string name);

// A release delivered as a table: its records as given, every value
// unchanged. The text family's checksum is worked out from the records' data
// bytes as for a HEX release.
BuildResult BuildTableImage(const std::vector<TableRecord>& table, std::uint16_t kind, std::string name);

// How many values a record of the kind has: its data bytes and two more.
std::size_t RecordValues(std::uint16_t kind);

// The data bytes of the records as device memory (Intel HEX for the emulator).
SparseMemory RecordMemory(const std::vector<BuiltRecord>& records);

}  // namespace mkimage
