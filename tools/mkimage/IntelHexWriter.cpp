#include "tools/mkimage/IntelHexWriter.h"

#include <cstdint>
#include <vector>

namespace mkimage {

namespace {

constexpr std::size_t BYTES_PER_LINE = 16;

void AppendByte(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

void AppendRecord(std::string& out, std::size_t offset, std::uint8_t type, const std::vector<std::uint8_t>& data) {
  unsigned sum = static_cast<unsigned>(data.size() + (offset >> 8) + (offset & 0xFF) + type);
  out += ':';
  AppendByte(out, static_cast<unsigned>(data.size()));
  AppendByte(out, static_cast<unsigned>(offset >> 8));
  AppendByte(out, static_cast<unsigned>(offset & 0xFF));
  AppendByte(out, type);
  for (std::uint8_t byte : data) {
    AppendByte(out, byte);
    sum += byte;
  }
  AppendByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out += '\n';
}

}  // namespace

std::string WriteIntelHex(const SparseMemory& memory) {
  std::string out;
  std::vector<std::uint8_t> line;
  std::size_t lineStart = 0;
  for (std::size_t address = 0; address <= SparseMemory::ADDRESS_SPACE; ++address) {
    const bool given = memory.IsGiven(address);
    // A line ends at a gap, when full, or at the end of memory.
    if (!line.empty() && (!given || line.size() == BYTES_PER_LINE)) {
      AppendRecord(out, lineStart, 0x00, line);
      line.clear();
    }
    if (!given) continue;
    if (line.empty()) lineStart = address;
    line.push_back(memory.At(address));
  }
  AppendRecord(out, 0, 0x01, {});
  return out;
}

}  // namespace mkimage
