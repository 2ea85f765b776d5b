#include <gtest/gtest.h>

#include "DeviceWire.h"
#include "protocol/Packets.h"

namespace loadersim::test {
namespace {

Bytes Status(std::uint8_t nCmd, std::uint8_t nStatus) { return {0x11, 0x24, nCmd, nStatus}; }

TEST(BinaryDevice, AnswersHelloAndInformationAndIgnoresThePulse) {
  DeviceOptions options;
  CLoaderDevice device(options);
  EXPECT_EQ(BinaryReplies(Ask(device, 0, BinaryRequest(PKT_HELLO))), std::vector<Bytes>{Status(CMD_HELLO, 0)});
  EXPECT_EQ(BinaryReplies(Ask(device, 100, BinaryRequest(PKT_HELLO_JSP))), std::vector<Bytes>{Status(CMD_HELLO, 0)});
  EXPECT_TRUE(Ask(device, 200, Bytes(FRAME_PULSE.begin(), FRAME_PULSE.end())).empty());
  const std::vector<Bytes> info = BinaryReplies(Ask(device, 300, BinaryRequest(PKT_INFO)));
  ASSERT_EQ(info.size(), 1u);
  ASSERT_EQ(info[0].size(), 15u) << "17 with the CRC";
  EXPECT_EQ(info[0][BP_REP_CMD], CMD_INFO);
  EXPECT_EQ(info[0][8], 0x1A);
  EXPECT_EQ(info[0][9], 0x20);

  options.nClass8 = 0x01;
  options.nClass9 = 0x1B;
  CLoaderDevice scrambling(options);
  const std::vector<Bytes> other = BinaryReplies(Ask(scrambling, 0, BinaryRequest(PKT_INFO)));
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0][8], 0x01);
  EXPECT_EQ(other[0][9], 0x1B);
}

// The whole sample release, above 0x8000 included: with adr16 the address
// carries bit 15, without it the device follows the ascending block numbers.
TEST(BinaryDevice, WritesTheReleaseBlockByBlock) {
  for (const bool bAdr16 : {false, true}) {
    SCOPED_TRACE(bAdr16 ? "adr16" : "plain");
    DeviceOptions options;
    options.bAdr16 = bAdr16;
    CLoaderDevice device(options);
    Ask(device, 0, BinaryRequest(PKT_INFO));
    std::int64_t nAt = 0;
    const std::uint8_t nCmd = bAdr16 ? CMD_BLOCK_ADR16 : CMD_BLOCK;
    for (std::size_t i = 0; i < g_image.count; ++i) {
      const Bytes out = Ask(device, nAt += 50, BinaryRequest(BlockRequest(g_image.Record(i), bAdr16, false)));
      ASSERT_EQ(BinaryReplies(out), std::vector<Bytes>{Status(nCmd, 0)}) << "block " << i;
    }
    EXPECT_EQ(CompareFlash(device.Flash(), g_image), -1);
  }
}

TEST(BinaryDevice, RefusesDamagedBlocksAndIgnoresOtherDevicesBlocks) {
  const ImageRecord record = g_image.Record(1);
  BinaryPacket badCrc = BlockRequest(record, false, false);
  badCrc.data[10] ^= 0x55;  // the frame is sound, the record's own CRC is not
  DeviceOptions options;
  options.bDspAvr = true;
  options.cAddr2 = 'B';
  struct Case {
    const char* name;
    BinaryPacket request;
    bool bDspAvr;
    std::vector<Bytes> replies;
  };
  const Case cases[] = {
      {"record CRC wrong", badCrc, false, {Status(CMD_BLOCK, 1)}},
      {"dspavr address", BlockRequest(record, false, false, 'B'), true, {Status(CMD_BLOCK, 0)}},
      {"another dspavr address", BlockRequest(record, false, false, 'C'), true, {}},
      {"an address without dspavr", BlockRequest(record, false, false, 'B'), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.bDspAvr = c.bDspAvr;
    CLoaderDevice device(options);
    EXPECT_EQ(BinaryReplies(Ask(device, 0, BinaryRequest(c.request))), c.replies);
    EXPECT_EQ(device.WasWritten(), c.replies == std::vector<Bytes>{Status(CMD_BLOCK, 0)});
  }
}

// A scrambled block fits two keys; knowing the release, the device takes the
// program's. Either way the block is accepted and the bytes are written.
TEST(BinaryDevice, UnscramblesWhatTheProgramScrambles) {
  DeviceOptions options;
  options.expectedFlash = ImageFlash(g_image);
  CLoaderDevice device(options);
  DeviceOptions blind;
  CLoaderDevice guessing(blind);
  for (std::size_t i = 0; i < 8; ++i) {
    const Bytes request = BinaryRequest(BlockRequest(g_image.Record(i), false, true));
    EXPECT_EQ(BinaryReplies(Ask(device, static_cast<std::int64_t>(i) * 50, request)),
              std::vector<Bytes>{Status(CMD_BLOCK, 0)});
    EXPECT_EQ(BinaryReplies(Ask(guessing, static_cast<std::int64_t>(i) * 50, request)),
              std::vector<Bytes>{Status(CMD_BLOCK, 0)});
  }
  EXPECT_EQ(CompareFlash(device.Flash(), g_image), 8 * 128) << "the first eight blocks match";
  EXPECT_NE(guessing.Flash()[0x3FF], FLASH_ERASED);
}

TEST(BinaryDevice, LumatraRunsAt38400AndWakesWithAckAckSequence) {
  DeviceOptions options;
  options.bLumatra = true;
  CLoaderDevice device(options);
  EXPECT_EQ(device.DeviceBaud(), 38400);
  Bytes out;
  device.Transmit(0, out);
  EXPECT_EQ(out, Bytes{ACK});
  EXPECT_TRUE(Ask(device, 100, BinaryRequest(PKT_HELLO)).empty()) << "asleep";
  EXPECT_EQ(Ask(device, 200, Bytes{ACK}), Bytes{ACK});
  EXPECT_TRUE(Ask(device, 300, Bytes(SEQ_LUMATRA_WAKE.begin(), SEQ_LUMATRA_WAKE.end())).empty());
  EXPECT_EQ(BinaryReplies(Ask(device, 400, BinaryRequest(PKT_HELLO))), std::vector<Bytes>{Status(CMD_HELLO, 0)});
  // Nothing heard for three seconds before any block: the program may have
  // started over, so the device calls again.
  out.clear();
  device.Transmit(3500, out);
  EXPECT_EQ(out, Bytes{ACK});
}

}  // namespace
}  // namespace loadersim::test
