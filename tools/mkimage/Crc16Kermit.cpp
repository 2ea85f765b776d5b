#include "tools/mkimage/Crc16Kermit.h"

namespace mkimage {

namespace {
constexpr std::uint16_t kReflectedPoly = 0x8408;  // 0x1021 bit-reversed
}

std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ kReflectedPoly) : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace mkimage
