// CRC-16/KERMIT: polynomial 0x1021 reflected (0x8408), initial value 0,
// reflected in and out, no final xor; check value 0x2189 over "123456789".
// Binary frames carry it, and the image keeps one per record.
#pragma once

#include <cstdint>
#include <span>

// Advances the CRC, held as its low and high byte, by one byte.
void Crc16Update(std::uint8_t& lo, std::uint8_t& hi, std::uint8_t byte);

// Continues `crc` over `bytes`; start with 0.
std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
