// The block scrambler of the binary family: the program scrambles, the
// device's loader unscrambles with the same three constants.
#pragma once

#include <cstdint>

// Our settings (8-bit values); the device model shares them.
inline constexpr std::uint8_t SCRAMBLE_MULTIPLIER = 0x1D;
inline constexpr std::uint8_t SCRAMBLE_EVEN = 0x5A;
inline constexpr std::uint8_t SCRAMBLE_ODD = 0xC3;

// The key of a block of n input bytes whose last byte is last.
std::uint8_t ScrambleKey(std::uint8_t last, int n);

// Scrambles n source bytes into n - 1 output bytes: the last source byte is
// not output, it only enters through the key. n < 2 outputs nothing.
void ScrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int n);

// The inverse for nOut scrambled bytes of a block whose key is known (the
// receiver derives it, e.g. by trying keys against the block's CRC).
void UnscrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int nOut, std::uint8_t key);
