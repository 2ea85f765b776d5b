// Bytes to send through a link: every value, in an order that does not
// repeat every 256 bytes, so that a lost or doubled block shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> Pattern(std::size_t n, unsigned nSeed = 0) {
  std::vector<std::uint8_t> data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + nSeed + i / 256) & 0xFF);
  return data;
}
