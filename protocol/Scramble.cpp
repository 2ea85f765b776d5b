#include "protocol/Scramble.h"

namespace {

// The offset that position i adds (even i) or takes away (odd i).
std::uint8_t Offset(int i) { return static_cast<std::uint8_t>(SCRAMBLE_MULTIPLIER * i); }

}  // namespace

std::uint8_t ScrambleKey(std::uint8_t last, int n) {
  const auto mn = static_cast<std::uint8_t>(SCRAMBLE_MULTIPLIER * n);
  const auto k = static_cast<std::uint8_t>(n % 2 == 0 ? mn + SCRAMBLE_EVEN : SCRAMBLE_ODD - mn);
  return static_cast<std::uint8_t>(last ^ k);
}

void ScrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int n) {
  if (n < 2) return;
  const std::uint8_t key = ScrambleKey(src[n - 1], n);
  for (int i = 0; i < n - 1; ++i) {
    const auto x = static_cast<std::uint8_t>(src[i] ^ key);
    dst[i] = static_cast<std::uint8_t>(i % 2 == 0 ? x + Offset(i) : x - Offset(i));
  }
}

void UnscrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int nOut, std::uint8_t key) {
  for (int i = 0; i < nOut; ++i) {
    const auto x = static_cast<std::uint8_t>(i % 2 == 0 ? src[i] - Offset(i) : src[i] + Offset(i));
    dst[i] = static_cast<std::uint8_t>(x ^ key);
  }
}
