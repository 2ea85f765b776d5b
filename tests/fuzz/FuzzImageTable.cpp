// Any table of records: the reader refuses it with a line number or yields
// records of the family's size in ascending order, and the image keeps their
// values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/FirmwareImage.h"
#include "tools/mkimage/ImageBuilder.h"
#include "tools/mkimage/TableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::uint16_t kind : {IMAGE_KIND_TEXT, IMAGE_KIND_BINARY}) {
    const std::size_t nValues = mkimage::RecordValues(kind);
    const mkimage::TableReadResult read = mkimage::ReadImageTable(text, nValues);
    if (read.error) {
      if (read.error->line == 0) std::abort();
      continue;
    }
    int last = -1;
    for (const mkimage::TableRecord& record : read.records) {
      if (record.values.size() != nValues || record.address <= last) std::abort();
      last = record.address;
    }
    const mkimage::BuildResult built = mkimage::BuildTableImage(read.records, kind, "FUZZ");
    if (!built.error.empty() || built.image.records.size() != read.records.size()) std::abort();
    const mkimage::BuiltRecord& first = built.image.records.front();
    const std::uint8_t lastValue = read.records.front().values.back();
    if (first.crc >> 8 != lastValue) std::abort();  // kept as given
  }
  return 0;
}
