// CRC-16/KERMIT: polynomial 0x1021 reflected, initial value 0, no final xor.
// The device checks each record and its flash with it.
#pragma once

#include <cstdint>
#include <span>

namespace mkimage {

// Continues `crc` over `bytes`; start with 0.
std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace mkimage
