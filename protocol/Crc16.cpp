#include "protocol/Crc16.h"

// The byte-wise form of the reflected CCITT CRC: no table, no loop over bits.
void Crc16Update(std::uint8_t& lo, std::uint8_t& hi, std::uint8_t byte) {
  std::uint8_t t = byte ^ lo;
  t = static_cast<std::uint8_t>(t ^ (t << 4));
  lo = static_cast<std::uint8_t>(hi ^ (t >> 4) ^ (t << 3));
  hi = static_cast<std::uint8_t>(t ^ (t >> 5));
}

std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  auto lo = static_cast<std::uint8_t>(crc & 0xFF);
  auto hi = static_cast<std::uint8_t>(crc >> 8);
  for (std::uint8_t byte : bytes) Crc16Update(lo, hi, byte);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}
