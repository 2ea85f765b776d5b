#include "tools/mkimage/ImageBuilder.h"

#include <cstdio>

#include "image/FirmwareImage.h"
#include "protocol/Crc16.h"

namespace mkimage {

namespace {

bool IsBinaryKind(std::uint16_t kind) { return kind == IMAGE_KIND_BINARY || kind == IMAGE_KIND_BINARY_ALT; }

bool BlockHasData(const SparseMemory& memory, std::size_t start, std::size_t size) {
  for (std::size_t address = start; address < start + size; ++address) {
    if (memory.IsGiven(address)) return true;
  }
  return false;
}

BuiltRecord MakeRecord(const SparseMemory& memory, std::size_t start, std::size_t size) {
  BuiltRecord record{static_cast<std::uint16_t>(start), {}, 0};
  record.bytes.reserve(size);
  for (std::size_t address = start; address < start + size; ++address) record.bytes.push_back(memory.At(address));
  record.crc = Crc16Kermit(record.bytes);
  return record;
}

// What the device reports for its flash: the CRC from the first record's
// address over 16 bytes per record, erased bytes included.
std::uint16_t SpanChecksum(const SparseMemory& memory, const std::vector<BuiltRecord>& records) {
  const std::size_t start = records.front().address;
  std::vector<std::uint8_t> span;
  span.reserve(records.size() * TEXT_RECORD_BYTES);
  for (std::size_t i = 0; i < records.size() * TEXT_RECORD_BYTES; ++i) span.push_back(memory.At(start + i));
  return Crc16Kermit(span);
}

}  // namespace

std::optional<std::string> CheckKind(std::uint16_t kind) {
  if (kind == IMAGE_KIND_TEXT || IsBinaryKind(kind)) return std::nullopt;
  char text[128];
  std::snprintf(text, sizeof text, "kind 0x%04X is not an image kind; use 0xD721 (text), 0xD723 or 0xD724 (binary)",
                static_cast<unsigned>(kind));
  return text;
}

std::optional<std::string> CheckName(std::string_view name) {
  if (name.empty()) return "the image name is empty; give the release's name";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned code = static_cast<unsigned char>(name[i]);
    if (code < 0x20 || code >= 0x7F) {
      char text[128];
      std::snprintf(text, sizeof text, "the image name holds byte 0x%02X at position %zu; use printable ASCII only",
                    code, i);
      return text;
    }
  }
  return std::nullopt;
}

std::size_t RecordValues(std::uint16_t kind) {
  return (IsBinaryKind(kind) ? BINARY_RECORD_BYTES : TEXT_RECORD_BYTES) + 2;
}

SparseMemory RecordMemory(const std::vector<BuiltRecord>& records) {
  SparseMemory memory;
  for (const BuiltRecord& record : records) {
    for (std::size_t i = 0; i < record.bytes.size() && record.address + i < SparseMemory::ADDRESS_SPACE; ++i) {
      memory.Set(static_cast<std::uint16_t>(record.address + i), record.bytes[i]);
    }
  }
  return memory;
}

BuildResult BuildTableImage(const std::vector<TableRecord>& table, std::uint16_t kind, std::string name) {
  BuildResult result;
  if (auto fault = CheckKind(kind)) return {{}, *fault};
  if (auto fault = CheckName(name)) return {{}, *fault};
  if (table.empty()) return {{}, "no data: the table gives no records"};
  const std::size_t size = RecordValues(kind) - 2;
  for (const TableRecord& row : table) {
    if (row.values.size() != size + 2) return {{}, "a record of the table has the wrong number of values"};
    const auto crc = static_cast<std::uint16_t>(row.values[size] | (row.values[size + 1] << 8));
    result.image.records.push_back(
        {row.address, {row.values.begin(), row.values.begin() + static_cast<long>(size)}, crc});
  }
  result.image.name = std::move(name);
  result.image.kind = kind;
  result.image.checksum =
      kind == IMAGE_KIND_TEXT ? SpanChecksum(RecordMemory(result.image.records), result.image.records) : 0;
  return result;
}

BuildResult BuildImage(const SparseMemory& memory, std::uint16_t kind, std::string name) {
  BuildResult result;
  if (auto fault = CheckKind(kind)) return {{}, *fault};
  if (auto fault = CheckName(name)) return {{}, *fault};
  const std::size_t size = IsBinaryKind(kind) ? BINARY_RECORD_BYTES : TEXT_RECORD_BYTES;
  for (std::size_t start = 0; start < SparseMemory::ADDRESS_SPACE; start += size) {
    if (BlockHasData(memory, start, size)) result.image.records.push_back(MakeRecord(memory, start, size));
  }
  if (result.image.records.empty()) return {{}, "no data: the release gives no bytes"};
  result.image.name = std::move(name);
  result.image.kind = kind;
  result.image.checksum = kind == IMAGE_KIND_TEXT ? SpanChecksum(memory, result.image.records) : 0;
  return result;
}

}  // namespace mkimage
