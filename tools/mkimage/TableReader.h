// Reads a release delivered as a table of records: every record's address
// and all its stored values as the release gives them (the data bytes and
// the two values after them), to be embedded unchanged.
//
// Blank lines and lines beginning with '#' are passed over; every other line
// is one record: four hexadecimal digits of address, a colon, then the
// record's values as two-digit hexadecimal numbers separated by blanks, e.g.
//   0080: 3F 00 ... A1 07
// Records come in ascending address order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/mkimage/IntelHexReader.h"

namespace mkimage {

struct TableRecord {
  std::uint16_t address = 0;
  std::vector<std::uint8_t> values;  // 130 (binary family) or 18 (text family)
};

struct TableReadResult {
  std::vector<TableRecord> records;
  std::optional<HexError> error;  // set when the file is refused, with its line
};

// nValues: how many values each record must have.
TableReadResult ReadImageTable(std::string_view text, std::size_t nValues);

}  // namespace mkimage
