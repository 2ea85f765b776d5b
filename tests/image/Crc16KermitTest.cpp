#include "tools/mkimage/Crc16Kermit.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using mkimage::Crc16Kermit;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc16Kermit, KnownVectors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {{}, 0x0000},                  // initial value 0, no final xor
      {Bytes("123456789"), 0x2189},  // the algorithm's check value
      {{0x01}, 0x1189},              // low bit first: reflected polynomial
      {{0x80}, 0x8408},              // the reflected polynomial itself
      {{0x00, 0x00, 0x00}, 0x0000},  // zeros leave a zero CRC
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16Kermit(c.bytes), c.crc) << "over " << c.bytes.size() << " bytes";
  }
}

TEST(Crc16Kermit, ContinuesOverPieces) {
  const std::vector<std::uint8_t> head = Bytes("1234");
  const std::vector<std::uint8_t> tail = Bytes("56789");
  EXPECT_EQ(Crc16Kermit(tail, Crc16Kermit(head)), 0x2189);
}

}  // namespace
