// The connect handshake against the emulator's device library: device
// classes, a device that never answers, the wake-up prompts and the address
// reset.
#include <string>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

const CTestImage kLowBinary(IMAGE_KIND_BINARY, {0x0000, 0x0080, 0x0100});

// A device that is never switched on.
loadersim::DeviceOptions SilentDevice(const FirmwareImage& image) {
  loadersim::DeviceOptions options = DeviceFor(image);
  options.nPowerOnMs = std::int64_t{24} * 3600 * 1000;
  return options;
}

TEST(Connect, InformationAnswerClassSetsTheReservedRange) {
  struct Case {
    std::uint8_t nClass9;
    std::uint8_t nClass8;
    bool bMega128;
    bool bDspAvr;
    int nLo;  // -1: left at the starting range, so the image is refused
    int nHi;
    BOOL bScrambleAll;
  };
  const Case cases[] = {
      {0x20, 0x1A, false, false, 0x3C00, 0xFFFF, FALSE}, {0x20, 0x1A, true, false, 0xFC00, 0xFFFF, FALSE},
      {0x20, 0x1A, false, true, 0xFC00, 0xFFFF, FALSE},  {0x20, 0x1B, false, false, 0x7C00, 0xFFFF, FALSE},
      {0x1B, 0x01, false, false, 0x3C00, 0xFFFF, TRUE},  {0x20, 0x1B, false, true, 0x0000, 0xFFFF, FALSE},
      {0x21, 0x1A, false, false, -1, -1, FALSE},         {0x1B, 0x02, false, false, -1, -1, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.nClass9} << "/" << int{c.nClass8} << " mega128 " << c.bMega128
                                    << " dspavr " << c.bDspAvr);
    loadersim::DeviceOptions options = DeviceFor(kLowBinary);
    options.nClass9 = c.nClass9;
    options.nClass8 = c.nClass8;
    options.bDspAvr = c.bDspAvr;
    SimSession s(options, kLowBinary);
    s.dlg.m_bMega128 = c.bMega128;
    s.RunOneAttempt();
    EXPECT_EQ(s.dlg.m_bScrambleAll, c.bScrambleAll);
    if (c.nLo >= 0 && !c.bDspAvr) {
      EXPECT_EQ(s.dlg.m_nDevLo, c.nLo);
      EXPECT_EQ(s.dlg.m_nDevHi, c.nHi);
    }
    if (c.nLo >= 0) {
      EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
      EXPECT_TRUE(s.FlashHoldsImage());
      continue;
    }
    // An unknown class leaves the starting range, which no image fits.
    ASSERT_EQ(s.view.boxes.size(), 1u);
    EXPECT_EQ(s.view.boxes[0].text, LoadString(IDS_BAD_ADDRESS));
    EXPECT_EQ(s.view.boxes[0].nType & MB_ICON_MASK, MB_ICONERROR);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::ImageRefused);
    EXPECT_TRUE(s.view.bDestroyed) << "the window closes";
    EXPECT_FALSE(s.device.WasWritten());
  }
}

TEST(Connect, SilentDeviceEndsWithNoConnectionAfterTheCountdown) {
  for (const FirmwareImage* image : {&g_image, &g_textSampleImage}) {
    SCOPED_TRACE(image->name);
    SimSession s(SilentDevice(*image), *image);
    EXPECT_EQ(s.RunOneAttempt(), IDCANCEL);
    EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING, "AA", 1000)));
    EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING, "AA", 0)));
    EXPECT_TRUE(s.Showed(IDS_NO_CONNECTION));
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::NoConnection);
    // 5000 polls, at least 100 ms apart; RTS pulsed at every 50th.
    EXPECT_GE(s.loop.NowMs(), 500 * 1000);
    EXPECT_EQ(s.link.rts.size(), 2u + 2u * 100u);
  }
}

TEST(Connect, WakeUpVariantsPromptWithoutPulsesUntilTheDeviceWakes) {
  struct Case {
    const char* name;
    const FirmwareImage& image;
    bool bBrenzel;
    bool bLumatra;
  };
  const Case cases[] = {{"brenzel", g_textSampleImage, true, false}, {"lumatra", g_image, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadersim::DeviceOptions options = DeviceFor(c.image);
    options.bBrenzel = c.bBrenzel;
    options.bLumatra = c.bLumatra;
    options.nPowerOnMs = 20 * 1000;
    SimSession s(options, c.image);
    s.dlg.m_bMega128 = TRUE;  // the release fits beside the device's range
    s.RunOneAttempt();
    EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING_WAKE, 1000, '+')));
    EXPECT_EQ(s.link.rts.size(), 2u) << "only the main line's own pulse";
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(s.FlashHoldsImage());
  }
}

TEST(Connect, UnusableAddressCharactersBecomeAAOnTheWayOut) {
  SimSession s(SilentDevice(g_textSampleImage), g_textSampleImage);
  s.dlg.m_strAddr2 = ">";
  s.loop.ScheduleAt(10 * 1000, [&] { s.loop.PostMessage(kExitButton); });
  s.RunOneAttempt();
  EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING, "A>", 1000)));
  EXPECT_EQ(s.dlg.m_strAddr1, "A");
  EXPECT_EQ(s.dlg.m_strAddr2, "A");
}

}  // namespace
