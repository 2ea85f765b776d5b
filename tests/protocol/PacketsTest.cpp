#include "protocol/Packets.h"

#include <gtest/gtest.h>

#include "Bytes.h"
#include "protocol/BinaryFrame.h"

namespace {

Bytes Frame(const BinaryPacket& packet) {
  std::uint8_t out[BINARY_FRAME_MAX];
  const int n = BuildBinaryFrame(BF_REQUEST, packet, out);
  return Bytes(out, out + n);
}

TEST(Packets, RequestsOnTheWire) {
  BinaryPacket pulse;
  pulse.nLength = 3;
  pulse.data[1] = 0xDE;
  pulse.data[2] = 0x01;
  EXPECT_EQ(Frame(pulse), Bytes(FRAME_PULSE.begin(), FRAME_PULSE.end()));  // stored ready-made, built the same
  EXPECT_EQ(Frame(PKT_HELLO), (Bytes{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x5B, 0xEA, 0xFE}));
  EXPECT_EQ(Frame(PKT_INFO), (Bytes{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x02, 0xF6, 0xBD, 0xFE}));
  EXPECT_EQ(Frame(PKT_HELLO_JSP),
            (Bytes{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x7F, 0x20, 0x01, 0x01, 0x0E, 0x8C, 0xFE}));
  EXPECT_EQ(Bytes(PKT_BLOCK.data.begin(), PKT_BLOCK.data.begin() + PKT_BLOCK.nLength),
            (Bytes{0x24, 0x11, 0x3F, 0x2E, 0x0D}));
}

}  // namespace
