// Any release file: the reader refuses it with a line number or yields memory
// within the 16-bit address space, and the builder makes records of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/mkimage/ImageBuilder.h"
#include "tools/mkimage/IntelHexReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const mkimage::HexReadResult result = mkimage::ReadIntelHex(text);
  if (result.error || result.memory.Empty()) return 0;
  for (std::uint16_t kind : {0xD721, 0xD723}) {
    const mkimage::BuildResult built = mkimage::BuildImage(result.memory, kind, "FUZZ");
    if (!built.error.empty()) continue;
    std::uint32_t next = 0;  // records ascend without overlap
    for (const mkimage::BuiltRecord& record : built.image.records) {
      if (record.address < next) std::abort();
      next = record.address + static_cast<std::uint32_t>(record.bytes.size());
    }
  }
  return 0;
}
