// Slow devices and lost acknowledgements in virtual time: a device that
// answers every request late is connected and updated with the range, class
// and speed it has, a slow device's reserved range is never written, and a
// speed switch whose acknowledgement was lost goes on at the device's speed.
#include <string>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

const CTestImage BINARY_BLOCKS(IMAGE_KIND_BINARY, {0x0000, 0x0080, 0x0100, 0x0180, 0x0200, 0x0280});

// The text image's checksum as the device works it out over its flash.
FirmwareImage WithDeviceChecksum(const FirmwareImage& image) {
  const std::vector<std::uint8_t> flash = loadersim::ImageFlash(image);
  const std::size_t nStart = image.Start();
  const std::size_t nBytes = image.BytesToProgram();
  return WithChecksum(image, Crc16Kermit(std::span<const std::uint8_t>(flash.data() + nStart, nBytes)));
}

// Addresses of the text records that went out (".10AAAA00...").
std::vector<unsigned> TextRecordAddresses(const std::vector<std::uint8_t>& written) {
  std::vector<unsigned> addresses;
  for (std::size_t i = 0; i + 9 < written.size(); ++i) {
    if (written[i] != STX || written[i + 3] != '.' || written[i + 4] != '1' || written[i + 5] != '0') continue;
    addresses.push_back(static_cast<unsigned>(
        std::stoul(std::string(written.begin() + static_cast<long>(i) + 6, written.begin() + static_cast<long>(i) + 10),
                   nullptr, 16)));
  }
  return addresses;
}

struct Line {
  bool bPaced;
  BOOL bBaudSwitch;
};
const Line LINES[] = {{true, TRUE}, {true, FALSE}, {false, TRUE}, {false, FALSE}};

// Every request answered X ms after it arrived (the handshake's polls, the
// speed request, the control records, every record): the device is
// identified as what it is and updated.
TEST(SlowDevice, EveryRequestAnsweredLateIsUpdatedWithTheRightRangeClassAndSpeed) {
  for (const std::int64_t nLateMs : {0, 60, 120, 250, 500, 900}) {
    for (const FirmwareImage* image : {&BINARY_BLOCKS.Image(), &g_textSampleImage}) {
      for (const Line& line : LINES) {
        SCOPED_TRACE(testing::Message() << nLateMs << " ms, " << (image->IsBinary() ? "binary" : "text")
                                        << (line.bPaced ? ", paced" : ", unpaced")
                                        << (line.bBaudSwitch ? ", speed switch" : ""));
        loadersim::DeviceOptions options = DeviceFor(*image);
        options.nAnswerMs = nLateMs;
        options.bPace = line.bPaced;
        options.strTextClass = "15";  // answers slowly: the long time-out class
        SimSession s(options, *image);
        s.dlg.m_bMega128 = TRUE;
        s.dlg.m_bBaudSwitch = line.bBaudSwitch;
        s.RunOneAttempt();
        EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
        EXPECT_TRUE(s.FlashHoldsImage());
        EXPECT_EQ(s.dlg.m_nDevLo, 0xFC00);
        EXPECT_EQ(s.dlg.m_nDevHi, 0xFFFF);
        if (!image->IsBinary()) {
          EXPECT_EQ(s.dlg.m_nDevType, 1);
          EXPECT_EQ(s.link.opens.back().nBaud, line.bBaudSwitch ? 38400 : 9600);
          EXPECT_EQ(s.device.DeviceBaud(), s.link.opens.back().nBaud);
        }
      }
    }
  }
}

// A device that keeps 0x0300-0xFFFF for itself and answers in 150-310 ms:
// an image reaching into that range is refused before anything is sent, one
// below it is written, and no record ever goes out into the range.
TEST(SlowDevice, ReservedRangeOfASlowDeviceIsNeverWritten) {
  const CTestImage below(IMAGE_KIND_TEXT, {0x0200, 0x0210, 0x0220, 0x02E0, 0x02F0});
  const FirmwareImage belowImage = WithDeviceChecksum(below);
  struct Case {
    const FirmwareImage& image;
    UpdateOutcome outcome;
  };
  const Case cases[] = {{g_textSampleImage, UpdateOutcome::ImageRefused}, {belowImage, UpdateOutcome::Success}};
  for (const Case& c : cases) {
    for (const Line& line : LINES) {
      for (std::uint64_t nSeed = 1; nSeed <= 5; ++nSeed) {
        SCOPED_TRACE(testing::Message() << c.image.count << " records, seed " << nSeed
                                        << (line.bPaced ? ", paced" : ", unpaced")
                                        << (line.bBaudSwitch ? ", speed switch" : ""));
        loadersim::DeviceOptions options = DeviceFor(c.image);
        options.nSeed = nSeed;
        options.bPace = line.bPaced;
        options.nReservedLo = 0x0300;
        options.nAnswerMs = 150;
        options.faults.nLateRandomMs = 160;
        SimSession s(options, c.image);
        s.dlg.m_bBaudSwitch = line.bBaudSwitch;
        s.RunOneAttempt();
        EXPECT_EQ(s.dlg.Outcome(), c.outcome) << s.Boxes();
        EXPECT_EQ(s.dlg.m_nDevLo, 0x0300);
        EXPECT_EQ(s.dlg.m_nDevHi, 0xFFFF);
        for (const unsigned nAddress : TextRecordAddresses(s.link.written)) EXPECT_LT(nAddress, 0x0300u);
        if (c.outcome == UpdateOutcome::Success) {
          EXPECT_TRUE(s.FlashHoldsImage());
        }
      }
    }
  }
}

// The device switches speed as it acknowledges "N3"; with any one byte of
// that acknowledgement lost, it listens at 38400 while the program still
// sends at 9600. The program finds it there and the update goes on.
TEST(SlowDevice, LostSpeedAcknowledgementGoesOnAtTheDevicesNewSpeed) {
  std::uint8_t ack[16];
  const int nAckBytes = BuildTextFrame(SOH, "AA", "0006", ack);
  for (int nLost = 0; nLost < nAckBytes; ++nLost) {
    SCOPED_TRACE(nLost);
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    options.faults.nSpeedAckLostByte = nLost;
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
    EXPECT_TRUE(s.FlashHoldsImage());
    EXPECT_EQ(s.device.DeviceBaud(), 38400);
    EXPECT_EQ(s.link.opens.back().nBaud, 38400);
  }
}

// Ranges of every shape from a slow device: low addresses that read like a
// month and a day (the greeting's answer then reads like a version), ranges
// the release overlaps, low above high. Whatever the answer time, and
// whether the device answers every "L" with its range, the program acts on
// the device's own range: the release is written beside it or refused before
// any record, never into it. The text release lies at 0x0203 to 0x038F.
TEST(SlowDevice, RangeOfEveryShapeIsTheDevicesOwnWhateverTheAnswerTime) {
  struct Range {
    std::uint16_t nLo;
    std::uint16_t nHi;
    UINT nBox;  // 0: the release fits
  };
  const Range ranges[] = {
      {0x0212, 0x12FF, IDS_BAD_ADDRESS},    {0x0412, 0x12FF, 0},
      {0x0312, 0x0331, IDS_BAD_ADDRESS},    {0xFC00, 0xFFFF, 0},
      {0xFC00, 0x000F, IDS_RANGE_NO_RANGE}, {0x2000, 0x1000, IDS_RANGE_NO_RANGE},
  };
  for (const Range& r : ranges) {
    for (const std::int64_t nLateMs : {0, 150, 300, 900}) {
      for (const bool bGreetingIsRange : {false, true}) {
        for (const Line& line : LINES) {
          SCOPED_TRACE(testing::Message()
                       << std::hex << r.nLo << "-" << r.nHi << std::dec << ", " << nLateMs << " ms"
                       << (bGreetingIsRange ? ", greeting is the range" : "") << (line.bPaced ? ", paced" : ", unpaced")
                       << (line.bBaudSwitch ? ", speed switch" : ""));
          loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
          options.nReservedLo = r.nLo;
          options.nReservedHi = r.nHi;
          options.bGreetingIsRange = bGreetingIsRange;
          options.bVersionCounter = true;
          options.nAnswerMs = nLateMs;
          options.bPace = line.bPaced;
          SimSession s(options, g_textSampleImage);
          s.dlg.m_bBaudSwitch = line.bBaudSwitch;
          s.RunOneAttempt();
          EXPECT_EQ(s.dlg.m_nDevLo, r.nLo);
          EXPECT_EQ(s.dlg.m_nDevHi, r.nHi);
          EXPECT_EQ(s.device.ReservedHits(), 0);
          EXPECT_TRUE(s.dlg.m_attempt.Record().deviceAnswer.starts_with(line.bBaudSwitch ? "F3250301" : "250301"))
              << s.dlg.m_attempt.Record().deviceAnswer;
          if (r.nBox == 0) {
            EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
            EXPECT_TRUE(s.FlashHoldsImage());
            EXPECT_EQ(s.link.opens.back().nBaud, line.bBaudSwitch ? 38400 : 9600);
            continue;
          }
          EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::ImageRefused);
          EXPECT_TRUE(TextRecordAddresses(s.link.written).empty());
          ASSERT_EQ(s.view.boxes.size(), 1u);
          EXPECT_EQ(s.view.boxes[0].text,
                    r.nBox == IDS_RANGE_NO_RANGE ? FormatString(r.nBox, r.nLo, r.nHi) : LoadString(r.nBox));
        }
      }
    }
  }
}

// One answer of the handshake comes late, past its request's resend, so that
// the request goes out again and both answers come; with a device that is
// slow anyway, whose version answers differ, and on a line that loses
// requests now and then. No answer is read for another request's: the
// range (date-like, 0x0412 to 0x12FF, beside the release), the class and
// the speed are the device's own, and nothing is written into its range.
TEST(SlowDevice, LateAnswerOfOneRequestIsNeverTakenForAnother) {
  struct Late {
    const char* name;
    loadersim::DeviceOptions::LateFirst late;
  };
  const Late lates[] = {
      {"greeting 1.2 s", {.nGreetingMs = 1200}}, {"version 2 s", {.nVersionMs = 2000}},
      {"version 5 s", {.nVersionMs = 5000}},     {"range 2 s", {.nRangeMs = 2000}},
      {"class 2 s", {.nClassMs = 2000}},         {"speed 2 s", {.nSpeedMs = 2000}},
  };
  for (const Late& late : lates) {
    for (const std::int64_t nLateMs : {0, 300}) {
      for (const bool bGreetingIsRange : {false, true}) {
        for (std::uint64_t nSeed = 0; nSeed <= 3; ++nSeed) {  // seed 0: nothing lost
          SCOPED_TRACE(testing::Message() << late.name << ", every answer " << nLateMs << " ms"
                                          << (bGreetingIsRange ? ", greeting is the range" : "") << ", seed " << nSeed);
          loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
          options.nReservedLo = 0x0412;
          options.nReservedHi = 0x12FF;
          options.bGreetingIsRange = bGreetingIsRange;
          options.bVersionCounter = true;
          options.lateFirst = late.late;
          options.nAnswerMs = nLateMs;
          options.strTextClass = "15";
          options.nSeed = nSeed + 1;
          options.faults.dDamage = nSeed == 0 ? 0 : 0.05;
          SimSession s(options, g_textSampleImage);
          s.RunOneAttempt();
          EXPECT_EQ(s.device.ReservedHits(), 0);
          EXPECT_EQ(s.dlg.m_nDevLo, 0x0412);
          EXPECT_EQ(s.dlg.m_nDevHi, 0x12FF);
          if (nSeed != 0 && s.dlg.Outcome() != UpdateOutcome::Success) continue;  // a reported failure
          EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
          EXPECT_TRUE(s.FlashHoldsImage());
          EXPECT_EQ(s.dlg.m_nDevType, 1);
          EXPECT_EQ(s.link.opens.back().nBaud, 38400);
        }
      }
    }
  }
}

// Every answer of the handshake sent twice, the copy at once, by a device
// that is slow or not: the copy of the version answer is never the range,
// nor a copy of a greeting the version.
TEST(SlowDevice, DoubledConnectAnswersAreNeverTakenForTheNextRequests) {
  for (const FirmwareImage* image : {&BINARY_BLOCKS.Image(), &g_textSampleImage}) {
    for (const std::int64_t nLateMs : {0, 300, 900}) {
      for (const Line& line : LINES) {
        SCOPED_TRACE(testing::Message() << (image->IsBinary() ? "binary" : "text") << ", " << nLateMs << " ms"
                                        << (line.bPaced ? ", paced" : ", unpaced")
                                        << (line.bBaudSwitch ? ", speed switch" : ""));
        loadersim::DeviceOptions options = DeviceFor(*image);
        options.dDoubleConnect = 1;
        options.nAnswerMs = nLateMs;
        options.bPace = line.bPaced;
        options.bGreetingIsRange = true;
        options.nReservedLo = 0x0412;
        options.nReservedHi = 0x12FF;
        options.strTextClass = "15";
        SimSession s(options, *image);
        s.dlg.m_bMega128 = TRUE;
        s.dlg.m_bBaudSwitch = line.bBaudSwitch;
        s.RunOneAttempt();
        EXPECT_EQ(s.device.ReservedHits(), 0);
        EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
        EXPECT_TRUE(s.FlashHoldsImage());
        if (image->IsBinary()) continue;
        EXPECT_EQ(s.dlg.m_nDevLo, 0x0412);
        EXPECT_EQ(s.dlg.m_nDevHi, 0x12FF);
        EXPECT_EQ(s.dlg.m_nDevType, 1);
        EXPECT_EQ(s.link.opens.back().nBaud, line.bBaudSwitch ? 38400 : 9600);
      }
    }
  }
}

// A slow binary device, its hello or information answer late as well: its
// class decides the range; a lumatra device of a class the table does not
// know is refused before any block, whatever the timing.
TEST(SlowDevice, ClassOfASlowBinaryDeviceDecidesItsRange) {
  struct Case {
    bool bLumatra;
    std::uint8_t nClass9;
    bool bKnown;
  };
  const Case cases[] = {{false, 0x20, true}, {true, 0x20, true}, {false, 0x30, false}, {true, 0x30, false}};
  const loadersim::DeviceOptions::LateFirst lates[] = {{}, {.nClassMs = 2000}, {.nHelloMs = 1500}};
  for (const Case& c : cases) {
    for (const std::int64_t nLateMs : {0, 300, 900}) {
      for (const loadersim::DeviceOptions::LateFirst& late : lates) {
        SCOPED_TRACE(testing::Message() << (c.bLumatra ? "lumatra" : "binary") << " class " << std::hex
                                        << int{c.nClass9} << std::dec << ", " << nLateMs << " ms, late class "
                                        << late.nClassMs << ", late hello " << late.nHelloMs);
        loadersim::DeviceOptions options = DeviceFor(BINARY_BLOCKS.Image());
        options.bLumatra = c.bLumatra;
        options.nClass9 = c.nClass9;
        options.nReservedLo = 0x3C00;
        options.nAnswerMs = nLateMs;
        options.lateFirst = late;
        SimSession s(options, BINARY_BLOCKS.Image());
        s.dlg.m_bMega128 = TRUE;
        s.RunOneAttempt();
        EXPECT_EQ(s.device.ReservedHits(), 0);
        if (c.bKnown) {
          EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
          EXPECT_TRUE(s.FlashHoldsImage());
          EXPECT_EQ(s.dlg.m_nDevLo, 0xFC00);
          continue;
        }
        EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::ImageRefused);
        EXPECT_FALSE(s.device.WasWritten());
        ASSERT_EQ(s.view.boxes.size(), 1u);
        EXPECT_EQ(s.view.boxes[0].text, FormatString(IDS_RANGE_UNKNOWN_CLASS, c.nClass9, 0x1A));
      }
    }
  }
}

}  // namespace
