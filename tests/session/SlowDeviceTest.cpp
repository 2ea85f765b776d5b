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

}  // namespace
