#include <gtest/gtest.h>

#include "DeviceWire.h"
#include "image/SampleImages.h"
#include "protocol/Packets.h"

namespace loadersim::test {
namespace {

DeviceOptions TextOptions() {
  DeviceOptions options;
  options.family = Family::Text;
  return options;
}

std::vector<std::string> AskText(CLoaderDevice& device, std::int64_t nAtMs, std::string_view text) {
  return TextReplies(Ask(device, nAtMs, TextRequest(text)));
}

TEST(TextDevice, AnswersTheConnectDialogueInOrder) {
  struct Step {
    const char* request;
    const char* reply;
  };
  // "L" greets until a version was asked, then gives the reserved range.
  const Step steps[] = {{"L", "00LD"},
                        {"v1", "F3250301"},
                        {"v", "250301"},
                        {"L", "00FC00FFFF"},
                        {":020000050000", "0058"},
                        {":020000050701", "0006"},
                        {":020000050702", "00C0"},
                        {":020000050703", "0006"},
                        {":00000001", "0006"},
                        {":00000033", "0006"}};
  CLoaderDevice device(TextOptions());
  std::int64_t nAt = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.request);
    EXPECT_EQ(AskText(device, nAt += 200, step.request), std::vector<std::string>{step.reply});
  }
}

TEST(TextDevice, SettingsChangeItsAnswers) {
  DeviceOptions options = TextOptions();
  options.cAddr1 = 'K';
  options.cAddr2 = '7';
  options.strVersion = "F2991231";
  options.strTextClass = "15";
  options.nReservedLo = 0x1000;
  options.nReservedHi = 0x1FFF;
  CLoaderDevice device(options);
  auto ask = [&device](std::int64_t nAt, std::string_view text) {
    return TextReplies(Ask(device, nAt, TextRequest(text, "K7")), "K7");
  };
  EXPECT_EQ(ask(0, "v"), std::vector<std::string>{"991231"});
  EXPECT_EQ(ask(100, "L"), std::vector<std::string>{"0010001FFF"});
  EXPECT_EQ(ask(200, ":020000050000"), std::vector<std::string>{"0015"});
  EXPECT_TRUE(AskText(device, 300, "L").empty()) << "addressed to AA";
}

// What a real loader may say in the connect dialogue: lone NAKs, a version
// answer without a date, any class, no answer to 0702, a range reply of any
// shape.
TEST(TextDevice, DialogueOptionsChangeItsAnswers) {
  DeviceOptions options = TextOptions();
  options.nNakGreetings = 1;
  options.nNakVersions = 1;
  options.nRefusedVersions = 1;
  options.strTextClass = "XY";
  options.strAnswer0702 = "";
  options.strRangeReply = "00FC0";
  CLoaderDevice device(options);
  const Bytes nak{NAK};
  std::int64_t nAt = 0;
  EXPECT_EQ(Ask(device, nAt += 200, TextRequest("L")), nak);
  EXPECT_EQ(AskText(device, nAt += 200, "L"), std::vector<std::string>{"00LD"});
  EXPECT_EQ(Ask(device, nAt += 200, TextRequest("v1")), nak);
  EXPECT_EQ(AskText(device, nAt += 200, "v1"), std::vector<std::string>{"000000"});
  EXPECT_EQ(AskText(device, nAt += 200, "L"), std::vector<std::string>{"00LD"}) << "no version yet: a greeting";
  EXPECT_EQ(AskText(device, nAt += 200, "v1"), std::vector<std::string>{"F3250301"});
  EXPECT_EQ(AskText(device, nAt += 200, "L"), std::vector<std::string>{"00FC0"});
  EXPECT_EQ(AskText(device, nAt += 200, ":020000050000"), std::vector<std::string>{"00XY"});
  EXPECT_TRUE(Ask(device, nAt += 200, TextRequest(":020000050702")).empty());
}

// A release given as a table: a record is good when it carries the table's
// values, whatever its last two are; a CRC that fits does not make it good.
// Devices whose "L" always gives the range, whose version answers carry a
// counter, and whose first answer of a kind comes late.
TEST(TextDevice, ConnectOptionsChangeItsAnswers) {
  DeviceOptions options = TextOptions();
  options.bGreetingIsRange = true;
  options.bVersionCounter = true;
  options.nReservedLo = 0x0212;
  options.nReservedHi = 0x12FF;
  options.lateFirst.nVersionMs = 2000;
  CLoaderDevice device(options);
  EXPECT_EQ(AskText(device, 0, "L"), std::vector<std::string>{"00021212FF"});
  EXPECT_TRUE(AskText(device, 200, "v1").empty()) << "the first version answer is 2 s late";
  EXPECT_EQ(TextReplies(Ask(device, 400, {}, 2000)), std::vector<std::string>{"F325030100"});
  EXPECT_EQ(AskText(device, 3000, "v1"), std::vector<std::string>{"F325030101"});
  EXPECT_EQ(AskText(device, 3200, "L"), std::vector<std::string>{"00021212FF"});
}

TEST(TextDevice, TableReleaseChecksRecordsAsGiven) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i);
  std::vector<std::uint8_t> values(bytes, bytes + 16);
  values.push_back(0xA1);
  values.push_back(0x07);
  DeviceOptions options = TextOptions();
  options.expectedRecords[0x0200] = values;
  CLoaderDevice device(options);
  std::string asGiven = TextRecord(0x0200, bytes);
  asGiven.replace(asGiven.size() - 4, 4, "A107");
  EXPECT_EQ(AskText(device, 0, TextRecord(0x0200, bytes)), std::vector<std::string>{"0015"}) << "CRC, not the table";
  EXPECT_EQ(AskText(device, 200, TextRecord(0x0210, bytes)), std::vector<std::string>{"0015"}) << "not in the table";
  EXPECT_FALSE(device.WasWritten());
  EXPECT_EQ(AskText(device, 400, asGiven), std::vector<std::string>{"0006"});
  EXPECT_EQ(device.Flash()[0x020F], 0x3F);
}

TEST(TextDevice, IgnoresFramesItWouldNotUnderstand) {
  Bytes badBcc = TextRequest("L");
  badBcc[3] ^= 0x01;
  const Bytes cases[] = {TextRequest("L", nullptr),
                         TextRequest("L", "BA"),
                         badBcc,
                         TextRequest("X"),
                         TextRequest("N"),
                         TextRequest(".10ZZZZ00"),
                         TextRequest(":0200000521FFFF"),
                         Bytes{0x02, 0x41, 0x41, 0x4C, 0xCC}};
  CLoaderDevice device(TextOptions());
  std::int64_t nAt = 0;
  for (const Bytes& request : cases) EXPECT_TRUE(Ask(device, nAt += 100, request).empty());
  EXPECT_EQ(AskText(device, nAt + 100, "L"), std::vector<std::string>{"00LD"}) << "still listening";
}

TEST(TextDevice, WritesGoodRecordsAndRefusesOthers) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  struct Case {
    const char* name;
    std::uint16_t nAddress;
    int nCrcDelta;
    const char* reply;
    bool bWritten;
    std::uint16_t nLo = 0xFC00;
    std::uint16_t nHi = 0xFFFF;
  };
  // A range whose low address lies above its high one wraps round.
  const Case cases[] = {{"good", 0x0200, 0, "0006", true},
                        {"bad CRC", 0x0200, 1, "0015", false},
                        {"into the reserved range", 0xFBF8, 0, "0015", false},
                        {"beside a range low above high", 0x0200, 0, "0006", true, 0xFC00, 0x000F},
                        {"into its top", 0xFFF0, 0, "0015", false, 0xFC00, 0x000F},
                        {"into its bottom", 0x0000, 0, "0015", false, 0xFC00, 0x000F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceOptions options = TextOptions();
    options.nReservedLo = c.nLo;
    options.nReservedHi = c.nHi;
    CLoaderDevice device(options);
    EXPECT_EQ(AskText(device, 0, TextRecord(c.nAddress, bytes, c.nCrcDelta)), std::vector<std::string>{c.reply});
    EXPECT_EQ(device.Flash()[c.nAddress + 15] == 0xAF, c.bWritten);
    EXPECT_EQ(device.WasWritten(), c.bWritten);
    EXPECT_EQ(device.ReservedHits(), std::string_view(c.name).starts_with("into") ? 1 : 0);
  }
}

TEST(TextDevice, ReportsTheImageChecksumForTheProgrammedRangeAndLeavesOnQ) {
  const FirmwareImage& image = g_textSampleImage;
  CLoaderDevice device(TextOptions());
  std::int64_t nAt = 0;
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    std::uint8_t bytes[16];
    for (int j = 0; j < 16; ++j) bytes[j] = static_cast<std::uint8_t>(record.data[static_cast<std::size_t>(j)]);
    ASSERT_EQ(AskText(device, nAt += 50, TextRecord(record.address, bytes)), std::vector<std::string>{"0006"});
  }
  EXPECT_EQ(CompareFlash(device.Flash(), image), -1);
  char request[32];
  std::snprintf(request, sizeof request, ":02%04X21%04X", static_cast<unsigned>(image.Start()),
                static_cast<unsigned>(image.count * 16));
  char expected[8];
  std::snprintf(expected, sizeof expected, "00%04X", static_cast<unsigned>(image.checksum));
  EXPECT_EQ(AskText(device, nAt += 50, request), std::vector<std::string>{expected});

  EXPECT_TRUE(device.InLoader());
  EXPECT_TRUE(AskText(device, nAt += 50, "Q").empty());
  EXPECT_FALSE(device.InLoader());
  EXPECT_TRUE(AskText(device, nAt += 50, "L").empty()) << "the firmware runs now";
}

TEST(TextDevice, ChangesSpeedAfterAcknowledgingAtTheOldOne) {
  CLoaderDevice device(TextOptions());
  device.SetLine(9600, 'N', 2);
  EXPECT_EQ(AskText(device, 0, "N2"), std::vector<std::string>{"0006"});
  EXPECT_EQ(device.DeviceBaud(), 57600);
  EXPECT_TRUE(AskText(device, 100, "L").empty()) << "the two ends disagree: garbage";
  device.SetLine(57600, 'N', 2);
  EXPECT_EQ(AskText(device, 200, "L"), std::vector<std::string>{"00LD"});
}

TEST(TextDevice, BrenzelWakesWithAckThenTheSequenceAndAnswersFe) {
  DeviceOptions options = TextOptions();
  options.bBrenzel = true;
  options.nPowerOnMs = 500;
  CLoaderDevice device(options);
  EXPECT_TRUE(Ask(device, 100, TextRequest("L"), 300).empty()) << "switched off";
  EXPECT_FALSE(device.InLoader());
  EXPECT_EQ(device.NextTransmitMs(), 500);
  Bytes out;
  device.Transmit(500, out);
  EXPECT_EQ(out, Bytes{ACK});
  EXPECT_TRUE(Ask(device, 600, TextRequest("L"), 100).empty()) << "not awake yet";
  EXPECT_EQ(Ask(device, 700, Bytes(SEQ_BRENZEL_WAKE.begin(), SEQ_BRENZEL_WAKE.end())), Bytes{0xFE});
  EXPECT_EQ(AskText(device, 800, "L"), std::vector<std::string>{"00LD"});
}

}  // namespace
}  // namespace loadersim::test
