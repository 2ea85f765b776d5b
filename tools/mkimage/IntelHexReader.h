// Reads an Intel HEX release into device memory. Addresses must stay within
// 0x0000..0xFFFF, so extended address records are taken only with value 0.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mkimage/SparseMemory.h"

namespace mkimage {

struct HexError {
  std::size_t line;  // 1-based line of the file the fault is on
  std::string message;
};

struct HexReadResult {
  SparseMemory memory;
  std::optional<HexError> error;  // set when the file is refused; memory is then incomplete
};

HexReadResult ReadIntelHex(std::string_view text);

}  // namespace mkimage
