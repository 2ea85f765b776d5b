// Writes memory as Intel HEX: data records for the given bytes, then the
// end-of-file record.
#pragma once

#include <string>

#include "tools/mkimage/SparseMemory.h"

namespace mkimage {

std::string WriteIntelHex(const SparseMemory& memory);

}  // namespace mkimage
