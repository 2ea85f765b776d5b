#include "protocol/Scramble.h"

#include <gtest/gtest.h>

#include <numeric>

#include "Bytes.h"

namespace {

Bytes Scrambled(const Bytes& src) {
  Bytes dst(src.size() - 1);
  ScrambleBlock(src.data(), dst.data(), static_cast<int>(src.size()));
  return dst;
}

TEST(Scramble, KnownBlocks) {
  // Worked by hand from the constants: key = last ^ (M*n + E) for even n,
  // last ^ (O - M*n) for odd n; then x + M*i (even i), x - M*i (odd i).
  struct Case {
    Bytes src;
    Bytes dst;
  };
  const Case cases[] = {
      {{0x10, 0x20, 0x30, 0x40}, {0x9E, 0x91, 0xF8}},
      {{0x10, 0x20, 0x30}, {0x4C, 0x5F}},
      {{0x10, 0x40}, {static_cast<std::uint8_t>(0x10 ^ 0x40 ^ (2 * SCRAMBLE_MULTIPLIER + SCRAMBLE_EVEN))}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scrambled(c.src), c.dst) << c.src.size() << " bytes";
}

TEST(Scramble, UnscrambleUndoesABlock) {
  Bytes src(130);
  std::iota(src.begin(), src.end(), std::uint8_t{0xC7});  // wraps through 0xFF
  const Bytes dst = Scrambled(src);
  Bytes back(dst.size());
  UnscrambleBlock(dst.data(), back.data(), static_cast<int>(dst.size()), ScrambleKey(src.back(), 130));
  EXPECT_EQ(back, Bytes(src.begin(), src.end() - 1));
}

}  // namespace
