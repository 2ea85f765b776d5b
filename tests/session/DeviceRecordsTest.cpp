// What goes into the device's requests and what is read from its version
// answer, byte for byte.
#include "session/DeviceRecords.h"

#include <gtest/gtest.h>

#include <string>

#include "TestImages.h"

namespace {

TEST(DeviceRecords, TextRecordCarriesCount16TheAddressAndAll18Values) {
  const CTestImage image(IMAGE_KIND_TEXT, {0x0A10});
  TextRecordBuffer out{};
  FormatTextRecord(image.Image().Record(0), out);
  const std::string text = out.data();
  ASSERT_EQ(text.size(), 45u);
  EXPECT_EQ(text.substr(0, 9), ".100A1000");
  EXPECT_EQ(text.substr(9, 4), "707D");  // the first two values, as the image stores them
}

TEST(DeviceRecords, ControlRecords) {
  TextRecordBuffer out{};
  FormatControlRecord(out, 0, 0, 1);
  EXPECT_STREQ(out.data(), ":00000001");
  FormatControlRecord(out, 2, 0, 5, 0x0701);
  EXPECT_STREQ(out.data(), ":020000050701");
  FormatControlRecord(out, 2, 0x0200, 0x21, 0xFFFF);
  EXPECT_STREQ(out.data(), ":02020021FFFF");
}

TEST(DeviceRecords, BlockRequestLayouts) {
  const CTestImage image(IMAGE_KIND_BINARY, {0x8000});
  const ImageRecord record = image.Image().Record(0);
  struct Case {
    bool bScramble;
    bool bAdr16;
    int nLength;
    std::uint8_t nMark;
    std::uint8_t nCmd;
  };
  const Case cases[] = {
      {false, false, 136, 0x2E, 0x0D},
      {true, false, 134, 0x3F, 0x0D},
      {false, true, 137, 0x2E, 0x0E},
      {true, true, 135, 0x3F, 0x0E},
  };
  for (const Case& c : cases) {
    const BinaryPacket packet = BuildBlockRequest(record, c.bScramble, c.bAdr16);
    EXPECT_EQ(packet.nLength, c.nLength);
    EXPECT_EQ(packet.data[3], c.nMark);
    EXPECT_EQ(packet.data[4], c.nCmd);
    const int nDataAt = c.bAdr16 ? 7 : 6;
    if (c.bAdr16) {
      EXPECT_EQ(packet.data[5], 1) << "bit 15 of 0x8000";
    }
    EXPECT_EQ(packet.data[nDataAt - 1], 0x00) << "block number of 0x8000";
    if (!c.bScramble) {
      EXPECT_EQ(packet.data[nDataAt + 129], record.data[129]);
    }
  }
}

TEST(DeviceRecords, VersionAnswers) {
  struct Case {
    const char* reply;
    bool bAccepted;
    int nSpeedDigit;
  };
  const Case cases[] = {
      {"F2100315", true, 2}, {"100315", true, -1}, {"100300", false, -1},  {"F9250301", true, 9}, {"F2", false, -1},
      {"F", false, -1},      {"", false, -1},      {"FX250301", true, -1}, {"F21003", false, -1}, {"1 3 5", true, -1},
  };
  for (const Case& c : cases) {
    const VersionAnswer answer = ReadVersionAnswer(c.reply);
    EXPECT_EQ(answer.bAccepted, c.bAccepted) << c.reply;
    EXPECT_EQ(answer.nSpeedDigit, c.nSpeedDigit) << c.reply;
  }
}

}  // namespace
