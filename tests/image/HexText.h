// Builds Intel HEX lines for tests, with their checksum worked out here
// rather than by the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexLine(unsigned offset, unsigned type, const std::vector<std::uint8_t>& data) {
  std::vector<unsigned> bytes{static_cast<unsigned>(data.size()), (offset >> 8) & 0xFF, offset & 0xFF, type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (unsigned b : bytes) sum += b;
  bytes.push_back((0x100 - sum % 0x100) % 0x100);
  std::string line = ":";
  char digits[3];
  for (unsigned b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    line += digits;
  }
  return line + "\n";
}

inline const std::string END_OF_FILE = ":00000001FF\n";
