#include "protocol/Crc16.h"

#include <gtest/gtest.h>

#include "Bytes.h"

namespace {

TEST(Crc16, KnownVectors) {
  struct Case {
    Bytes bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {{}, 0x0000},                        // initial value 0, no final xor
      {Ascii("123456789"), 0x2189},        // the algorithm's check value
      {{0x01}, 0x1189},                    // low bit first: reflected polynomial
      {{0x80}, 0x8408},                    // the reflected polynomial itself
      {{0x00, 0x00, 0x00}, 0x0000},        // zeros leave a zero CRC
      {{0xFD, 0x00, 0xDE, 0x01}, 0x2806},  // start byte and payload of the RTS pulse frame
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16Kermit(c.bytes), c.crc) << "over " << c.bytes.size() << " bytes";
  }
}

TEST(Crc16, ByteStepsMatchTheWholeRunAndContinue) {
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  for (std::uint8_t b : Ascii("123456789")) Crc16Update(lo, hi, b);
  EXPECT_EQ(hi, 0x21);
  EXPECT_EQ(lo, 0x89);
  EXPECT_EQ(Crc16Kermit(Ascii("56789"), Crc16Kermit(Ascii("1234"))), 0x2189);
}

TEST(Crc16, RunOverItsOwnCrcEndsAtZero) {
  // The receiver's rule: CRC over data and the CRC low, high gives 0.
  Bytes bytes = Ascii("\xFB kelvora");
  const std::uint16_t crc = Crc16Kermit(bytes);
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  EXPECT_EQ(Crc16Kermit(bytes), 0);
}

}  // namespace
