#include <gtest/gtest.h>

#include "DeviceWire.h"
#include "protocol/Packets.h"

namespace loadersim::test {
namespace {

const Bytes HELLO_ACK = {0x11, 0x24, CMD_HELLO, 0};

// The options of a device with the faults that set() chooses.
template <class Set>
DeviceOptions WithFaults(Set set) {
  DeviceOptions options;
  set(options.faults);
  return options;
}

Bytes Block(std::size_t i) { return BinaryRequest(BlockRequest(g_image.Record(i), false, false)); }

std::uint8_t StatusOf(const Bytes& out) {
  const std::vector<Bytes> replies = BinaryReplies(out);
  return replies.size() == 1 ? replies[0][BP_REP_STATUS] : 0xEE;
}

// Byte and frame faults at rate 1: what a hello gets back.
TEST(DeviceFaults, ByteAndFrameFaultsShowOnTheWire) {
  CLoaderDevice clean(DeviceOptions{});
  const Bytes cleanReply = Ask(clean, 0, BinaryRequest(PKT_HELLO));
  struct Case {
    const char* name;
    void (*set)(FaultOptions&);
    bool bReplyParses;
    std::size_t nBytesOut;
  };
  const Case cases[] = {
      {"bytes to the device lost", [](FaultOptions& f) { f.dLoseIn = 1; }, false, 0},
      {"bytes to the device flipped", [](FaultOptions& f) { f.dFlipIn = 1; }, false, 0},
      {"request damaged", [](FaultOptions& f) { f.dDamage = 1; }, false, 0},
      {"bytes from the device lost", [](FaultOptions& f) { f.dLoseOut = 1; }, false, 0},
      {"bytes from the device flipped", [](FaultOptions& f) { f.dFlipOut = 1; }, false, cleanReply.size()},
      {"answer sent twice", [](FaultOptions& f) { f.dDouble = 1; }, true, 2 * cleanReply.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLoaderDevice device(WithFaults(c.set));
    const Bytes out = Ask(device, 0, BinaryRequest(PKT_HELLO));
    EXPECT_EQ(out.size(), c.nBytesOut);
    EXPECT_EQ(!BinaryReplies(out).empty(), c.bReplyParses);
  }
}

TEST(DeviceFaults, ChosenRecordsAreRefusedEachTimeTheyArrive) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) { f.refuseAt = {1, 2}; }));
  EXPECT_EQ(StatusOf(Ask(device, 0, Block(0))), 0);
  EXPECT_EQ(StatusOf(Ask(device, 100, Block(1))), 1);
  EXPECT_EQ(StatusOf(Ask(device, 200, Block(1))), 1) << "the resend is the third arrival";
  EXPECT_EQ(StatusOf(Ask(device, 300, Block(1))), 0);
  EXPECT_EQ(CompareFlash(device.Flash(), g_image), 2 * 128);
}

TEST(DeviceFaults, LateAnswersComeAfterTheChosenTime) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) { f.nLateMs = 1100; }));
  device.Receive(1000, Block(0).data(), Block(0).size());
  EXPECT_EQ(device.NextTransmitMs(), 1000 + 2 + 1100);
  Bytes out;
  device.Transmit(2101, out);
  EXPECT_TRUE(out.empty());
  device.Transmit(2102, out);
  EXPECT_EQ(StatusOf(out), 0);
}

// A flash busy writing: the block's answer is late, the greeting's is not.
TEST(DeviceFaults, LateWritesOnlyDelayRecordsAndBlocks) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) {
    f.nLateMs = 1100;
    f.bLateWritesOnly = true;
  }));
  device.Receive(1000, BinaryRequest(PKT_HELLO).data(), BinaryRequest(PKT_HELLO).size());
  EXPECT_EQ(device.NextTransmitMs(), 1000 + 2);
  Bytes out;
  device.Transmit(1002, out);
  device.Receive(2000, Block(0).data(), Block(0).size());
  EXPECT_EQ(device.NextTransmitMs(), 2000 + 2 + 1100);
}

TEST(DeviceFaults, RandomLatenessStaysWithinItsBound) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) {
    f.nLateMs = 100;
    f.nLateRandomMs = 400;
  }));
  std::int64_t nShortest = INT64_MAX;
  std::int64_t nLongest = 0;
  for (int i = 0; i < 50; ++i) {
    const std::int64_t nAt = i * 10000;
    device.Receive(nAt, BinaryRequest(PKT_HELLO).data(), BinaryRequest(PKT_HELLO).size());
    const std::int64_t nLate = device.NextTransmitMs() - nAt - 2;
    nShortest = std::min(nShortest, nLate);
    nLongest = std::max(nLongest, nLate);
    Bytes out;
    device.Transmit(nAt + 1000, out);
  }
  EXPECT_GE(nShortest, 100);
  EXPECT_LE(nLongest, 500);
  EXPECT_GT(nLongest, nShortest);
}

TEST(DeviceFaults, SilenceFromAChosenFrameOn) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) { f.nSilentFrom = 2; }));
  EXPECT_FALSE(Ask(device, 0, BinaryRequest(PKT_HELLO)).empty());
  EXPECT_FALSE(Ask(device, 100, BinaryRequest(PKT_HELLO)).empty());
  EXPECT_TRUE(Ask(device, 200, BinaryRequest(PKT_HELLO)).empty());
  EXPECT_TRUE(Ask(device, 300, Block(0)).empty());
  EXPECT_FALSE(device.WasWritten());
}

TEST(DeviceFaults, HangUpInTheMiddleOfATransfer) {
  CLoaderDevice device(WithFaults([](FaultOptions& f) { f.nHangUpAt = 1; }));
  EXPECT_EQ(StatusOf(Ask(device, 0, Block(0))), 0);
  EXPECT_FALSE(device.LineHungUp());
  EXPECT_TRUE(Ask(device, 100, Block(1)).empty());
  EXPECT_TRUE(device.LineHungUp());
}

// The same seed gives the same run; another seed another.
TEST(DeviceFaults, RandomFaultsRepeatWithTheirSeed) {
  const auto faults = [](FaultOptions& f) {
    f.dFlipIn = 0.002;
    f.dFlipOut = 0.02;
    f.dLoseOut = 0.02;
    f.dRefuse = 0.2;
    f.dDouble = 0.2;
  };
  auto run = [faults](std::uint64_t nSeed) {
    DeviceOptions options = WithFaults(faults);
    options.nSeed = nSeed;
    CLoaderDevice device(options);
    Bytes all;
    for (std::size_t i = 0; i < 40; ++i) {
      const Bytes out = Ask(device, static_cast<std::int64_t>(i) * 100, Block(i));
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

// 9600 bit/s, no parity, two stop bits: 11 bits, 1146 us a byte each way.
TEST(DeviceFaults, PacedBytesTakeTheirTimeOnTheLine) {
  DeviceOptions options;
  options.bPace = true;
  options.nAnswerMs = 0;
  CLoaderDevice device(options);
  device.SetLine(9600, 'N', 2);
  const Bytes request = BinaryRequest(PKT_HELLO);  // 9 bytes
  device.Receive(0, request.data(), request.size());
  const std::int64_t nArrivedUs = 9 * 1146;
  EXPECT_EQ(device.NextTransmitMs(), (nArrivedUs + 1146 + 999) / 1000);
  Bytes out;
  device.Transmit(100, out);
  const std::size_t nReply = out.size();
  out.clear();
  device.Receive(200, request.data(), request.size());
  device.Transmit(200 + (nArrivedUs + static_cast<std::int64_t>(nReply) * 1146) / 1000 - 1, out);
  EXPECT_LT(out.size(), nReply) << "the last byte is still on its way";
}

// At 38400 bit/s a byte takes 287 us: the emulator's real-time loop works in
// microseconds, so an answer must be due to the microsecond, not the next
// whole millisecond, and its bytes follow the request without a gap.
TEST(DeviceFaults, PacedAnswerIsDueToTheMicrosecond) {
  DeviceOptions options;
  options.bPace = true;
  options.nAnswerMs = 0;
  options.nBaud = 38400;
  CLoaderDevice device(options);
  device.SetLine(38400, 'N', 2);
  const Bytes request = BinaryRequest(PKT_HELLO);
  constexpr std::int64_t START_US = 1234;
  constexpr std::int64_t BYTE_US = 287;
  device.ReceiveUs(START_US, request.data(), request.size());
  const std::int64_t nFirstDueUs = START_US + static_cast<std::int64_t>(request.size() + 1) * BYTE_US;
  EXPECT_EQ(device.NextTransmitUs(), nFirstDueUs);
  Bytes out;
  device.TransmitUs(nFirstDueUs - 1, out);
  EXPECT_TRUE(out.empty());
  device.TransmitUs(nFirstDueUs, out);
  EXPECT_EQ(out.size(), 1u);
  device.TransmitUs(nFirstDueUs + 10 * BYTE_US, out);
  EXPECT_EQ(out.size(), HELLO_ACK.size() + 4) << "head, the answer and its CRC, end";
}

}  // namespace
}  // namespace loadersim::test
