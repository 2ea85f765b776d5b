// The connect handshake against the emulator's device library: device
// classes, a device that never answers, the wake-up prompts, the address
// reset, and the text family's dialogue on the wire: NAKs, refused version
// answers, the control records, the speed switch and the range reply.
#include <string>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

// A text request as it went out: its address ("AA", the wildcard "\x7F\x7F",
// or "" for none) and its text.
struct SentText {
  std::string addr;
  std::string text;
  bool operator==(const SentText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SentText& sent) {
  const std::string addr = sent.addr == "\x7F\x7F" ? "7F7F" : sent.addr.empty() ? "-" : sent.addr;
  return out << addr << ':' << sent.text;
}

// The text frames among the bytes the session queued, in order (bytes
// outside STX ... ETX, such as the pulse frame, are passed over).
std::vector<SentText> TextsSent(const std::vector<std::uint8_t>& written) {
  std::vector<SentText> sent;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != STX) continue;
    std::size_t end = i + 1;
    while (end < written.size() && written[end] != ETX) ++end;
    if (end >= written.size() || end - i < 2) break;
    std::string content(written.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        written.begin() + static_cast<std::ptrdiff_t>(end) - 1);  // without the BCC
    const bool bAddressed = content.size() > 2 && (content.starts_with("AA") || content.starts_with("\x7F\x7F"));
    sent.push_back(bAddressed ? SentText{content.substr(0, 2), content.substr(2)} : SentText{"", content});
    i = end;
  }
  return sent;
}

// The texts sent from the first greeting until the device was identified.
std::vector<SentText> HandshakeTexts(const std::vector<std::uint8_t>& written) {
  std::vector<SentText> texts;
  for (const SentText& sent : TextsSent(written)) {
    if (sent.text != "L" && sent.text != "v1" && sent.text != "!BB") break;
    if (!texts.empty() || sent.text == "L") texts.push_back(sent);
  }
  return texts;
}

int TimesSent(const std::vector<std::uint8_t>& written, const std::string& text) {
  int n = 0;
  for (const SentText& sent : TextsSent(written)) n += sent.text == text ? 1 : 0;
  return n;
}

const SentText GREETING{"AA", "L"};
const SentText VERSION{"AA", "v1"};
const SentText RESET_TO_ANY{"\x7F\x7F", "!BB"};
const SentText RESET_UNADDRESSED{"", "!BB"};

// A device that is never switched on.
loadersim::DeviceOptions SilentDevice(const FirmwareImage& image) {
  loadersim::DeviceOptions options = DeviceFor(image);
  options.nPowerOnMs = std::int64_t{24} * 3600 * 1000;
  return options;
}

// A class the table gives sets the range; any other leaves the device's
// range unknown (lumatra's wake-up range 0xFC00..0x3FFF is none), and the
// image is refused before any block, with a box that names the class.
TEST(Connect, InformationAnswerClassSetsTheReservedRange) {
  struct Case {
    std::uint8_t nClass9;
    std::uint8_t nClass8;
    bool bMega128;
    bool bDspAvr;
    int nLo;  // -1: the class is not known, so the image is refused
    int nHi;
    BOOL bScrambleAll;
    bool bLumatra = false;
  };
  const Case cases[] = {
      {0x20, 0x1A, false, false, 0x3C00, 0xFFFF, FALSE},
      {0x20, 0x1A, true, false, 0xFC00, 0xFFFF, FALSE},
      {0x20, 0x1A, false, true, 0xFC00, 0xFFFF, FALSE},
      {0x20, 0x1B, false, false, 0x7C00, 0xFFFF, FALSE},
      {0x1B, 0x01, false, false, 0x3C00, 0xFFFF, TRUE},
      {0x20, 0x1B, false, true, 0x0000, 0xFFFF, FALSE},  // dspavr: no range test
      {0x20, 0x1A, true, false, 0xFC00, 0xFFFF, FALSE, true},
      {0x21, 0x1A, false, false, -1, -1, FALSE},
      {0x1B, 0x02, false, false, -1, -1, FALSE},
      {0x20, 0x1C, false, false, -1, -1, FALSE},
      {0x30, 0x1A, false, false, -1, -1, FALSE, true},
      {0x30, 0x1A, true, false, -1, -1, FALSE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.nClass9} << "/" << int{c.nClass8} << " mega128 " << c.bMega128
                                    << " dspavr " << c.bDspAvr << " lumatra " << c.bLumatra);
    loadersim::DeviceOptions options = DeviceFor(LOW_BINARY);
    options.nClass9 = c.nClass9;
    options.nClass8 = c.nClass8;
    options.bDspAvr = c.bDspAvr;
    options.bLumatra = c.bLumatra;
    options.nReservedLo = 0x3C00;  // what the device keeps, whatever its class says
    SimSession s(options, LOW_BINARY);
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
    ASSERT_EQ(s.view.boxes.size(), 1u);
    EXPECT_EQ(s.view.boxes[0].text, FormatString(IDS_RANGE_UNKNOWN_CLASS, c.nClass9, c.nClass8));
    EXPECT_EQ(s.view.boxes[0].nType & MB_ICON_MASK, MB_ICONERROR);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::ImageRefused);
    EXPECT_TRUE(s.view.bDestroyed) << "the window closes";
    EXPECT_FALSE(s.device.WasWritten());
    EXPECT_EQ(s.device.ReservedHits(), 0);
  }
}

// The range of an earlier device is never this one's: a second device of a
// class the table does not know is refused, though the first one's range
// would let the image in.
TEST(Connect, RangeOfAnEarlierDeviceIsForgotten) {
  loadersim::DeviceOptions options = DeviceFor(LOW_BINARY);
  SimSession s(options, LOW_BINARY);
  s.dlg.m_bMega128 = TRUE;
  s.RunOneAttempt();
  ASSERT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
  options.nClass9 = 0x21;
  SimSession second(options, LOW_BINARY);
  second.dlg.m_bMega128 = TRUE;
  second.dlg.m_nDevLo = s.dlg.m_nDevLo;
  second.dlg.m_nDevHi = s.dlg.m_nDevHi;
  second.RunOneAttempt();
  EXPECT_EQ(second.dlg.Outcome(), UpdateOutcome::ImageRefused);
  EXPECT_FALSE(second.device.WasWritten());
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
    options.nPowerOnMs = 20000;
    SimSession s(options, c.image);
    s.dlg.m_bMega128 = TRUE;  // the release fits beside the device's range
    s.RunOneAttempt();
    EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING_WAKE, 1000, '+')));
    EXPECT_EQ(s.link.rts.size(), 2u) << "only the main line's own pulse";
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(s.FlashHoldsImage());
  }
}

// A wake-up reply lost on the way (lumatra's second ACK, brenzel's 0xFE),
// from a device that repeats its own part until answered and from one that
// says it once: the program says its part again and the device wakes.
TEST(Connect, WakeUpRecoversALostReplyOfTheDevice) {
  for (const bool bLumatra : {false, true}) {
    for (const int nLost : {1, 3}) {
      for (const bool bOnce : {false, true}) {
        for (const std::int64_t nLateMs : {0, 900}) {
          SCOPED_TRACE(testing::Message() << (bLumatra ? "lumatra" : "brenzel") << ", " << nLost << " lost"
                                          << (bOnce ? ", ACK said once" : "") << ", " << nLateMs << " ms");
          const FirmwareImage& image = bLumatra ? LOW_BINARY : g_textSampleImage;
          loadersim::DeviceOptions options = DeviceFor(image);
          options.bLumatra = bLumatra;
          options.bBrenzel = !bLumatra;
          options.nLostWakeReplies = nLost;
          options.bWakeAckOnce = bOnce;
          options.nAnswerMs = nLateMs;
          options.nPowerOnMs = 5000;  // switched on when the window asks for it
          SimSession s(options, image);
          s.dlg.m_bMega128 = TRUE;
          s.RunOneAttempt();
          EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success) << s.Boxes();
          EXPECT_TRUE(s.FlashHoldsImage());
          EXPECT_LT(s.loop.NowMs(), 60 * 1000) << "woken in the first minute";
        }
      }
    }
  }
}

// A lumatra device that wakes, greets and then never answers the
// information request: the wake-up starts over again and again, nothing is
// sent meanwhile, and the countdown still runs its full time.
TEST(Connect, LumatraDeviceSilentAfterItsGreetingGetsTheWholeCountdown) {
  loadersim::DeviceOptions options = DeviceFor(g_image);
  options.bLumatra = true;
  options.faults.nSilentFrom = 1;
  SimSession s(options, g_image);
  s.RunOneAttempt();
  EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::NoConnection);
  EXPECT_GE(s.loop.NowMs(), 500 * 1000);
  EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING_WAKE, 0, '+')) ||
              s.ShowedText(FormatString(IDS_CONNECTING_WAKE, 0, '*')));
}

// A lone NAK sends "!BB" to any address, then without one, alternating,
// and starts again from the greeting, whichever request it answered.
TEST(Connect, TextNakRestartsFromTheGreetingWithAlternatingResets) {
  struct Case {
    const char* name;
    int nNakGreetings;
    int nNakVersions;
    std::vector<SentText> texts;
  };
  const Case cases[] = {
      {"greeting", 2, 0, {GREETING, RESET_TO_ANY, GREETING, RESET_UNADDRESSED, GREETING, VERSION, GREETING}},
      {"version",
       0,
       2,
       {GREETING, VERSION, RESET_TO_ANY, GREETING, VERSION, RESET_UNADDRESSED, GREETING, VERSION, GREETING}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    options.nNakGreetings = c.nNakGreetings;
    options.nNakVersions = c.nNakVersions;
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(HandshakeTexts(s.link.written), c.texts);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(s.FlashHoldsImage());
  }
}

// Four version requests without an accepted answer fall back to the
// greeting. An answer that is there when the pass falls back (a refused
// one) is then taken as the greeting, so the version is asked again at once.
TEST(Connect, TextVersionAskedFourTimesThenTheGreetingAgain) {
  struct Case {
    int nIgnored;
    int nRefused;
    std::vector<SentText> texts;
  };
  const std::vector<SentText> fourVersions{VERSION, VERSION, VERSION, VERSION};
  auto texts = [](std::initializer_list<std::vector<SentText>> parts) {
    std::vector<SentText> all;
    for (const std::vector<SentText>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {4, 0, texts({{GREETING}, fourVersions, {GREETING, VERSION, GREETING}})},
      {3, 0, texts({{GREETING}, fourVersions, {VERSION, GREETING}})},
      {0, 3, texts({{GREETING}, fourVersions, {VERSION, GREETING}})},
      {0, 4, texts({{GREETING}, fourVersions, {VERSION, GREETING}})},
      {0, 5, texts({{GREETING}, fourVersions, {VERSION, VERSION, GREETING}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nIgnored << " unanswered, " << c.nRefused << " refused");
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    options.nIgnoredVersions = c.nIgnored;
    options.nRefusedVersions = c.nRefused;
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(HandshakeTexts(s.link.written), c.texts);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
  }
}

// :020000050702 goes out until it is answered C0, FC or 00, three times at
// most; :020000050703 only to a device of class "58".
TEST(Connect, TextControlRecordsFollowTheDevicesAnswers) {
  struct Case {
    const char* textClass;
    const char* answer0702;  // "": none
    int nDevType;
    int n0702;
    int n0703;
  };
  const Case cases[] = {
      {"58", "C0", 0, 1, 1}, {"58", "FC", 0, 1, 1},  {"58", "00", 0, 1, 1},
      {"58", "06", 0, 3, 1}, {"58", "", 0, 15, 1},  // three exchanges, each sending every 5 ticks in its 23
      {"15", "C0", 1, 1, 0}, {"XY", "C0", -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.textClass << ", 0702 answered '" << c.answer0702 << "'");
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    options.strTextClass = c.textClass;
    options.strAnswer0702 = c.answer0702;
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(s.dlg.m_nDevType, c.nDevType);
    EXPECT_EQ(TimesSent(s.link.written, ":020000050000"), 1);
    EXPECT_EQ(TimesSent(s.link.written, ":020000050701"), 1);
    EXPECT_EQ(TimesSent(s.link.written, ":020000050702"), c.n0702);
    EXPECT_EQ(TimesSent(s.link.written, ":020000050703"), c.n0703);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
  }
}

// Every speed digit a version answer can offer: N<d>, then the port (and
// the device) at the speed of the table; the update runs at that speed.
TEST(Connect, TextSpeedDigitSwitchesTheLine) {
  const int speeds[] = {9600, 19200, 57600, 38400, 9600, 9600, 9600, 9600, 9600, 9600};
  for (int nDigit = 0; nDigit <= 9; ++nDigit) {
    SCOPED_TRACE(nDigit);
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    const std::string digit = std::to_string(nDigit);
    options.strVersion = "F" + digit + "250301";
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(TimesSent(s.link.written, "N" + digit), 1);
    ASSERT_EQ(s.link.opens.size(), 2u);
    EXPECT_EQ(s.link.opens[1].nBaud, speeds[nDigit]);
    EXPECT_EQ(s.device.DeviceBaud(), speeds[nDigit]);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(s.FlashHoldsImage());
  }
}

// The range reply's two fields, as "%X" reads the four characters at 2 and
// at 6: a short reply gives the digits it has, a missing field keeps the
// range as it was (0000 to FFFF at the start). The sample image lies at
// 0x0203 to 0x038F.
TEST(Connect, TextRangeReplyIsReadIntoTheRangeTest) {
  struct Case {
    const char* reply;
    int nLo;
    int nHi;
    bool bFits;
    UINT nBox = IDS_BAD_ADDRESS;  // when it does not fit
  };
  // A low address above the high one is no range: refused, and the box says why.
  const Case cases[] = {
      {"00FC00FFFF", 0xFC00, 0xFFFF, true},
      {"0002000300", 0x0200, 0x0300, false},
      {"00FC0", 0x0FC0, 0xFFFF, true},
      {"00FC00F", 0xFC00, 0x000F, false, IDS_RANGE_NO_RANGE},
      {"0004000200", 0x0400, 0x0200, false, IDS_RANGE_NO_RANGE},
      {"00", 0x0000, 0xFFFF, false},
      {"00zz00FFFF", 0x0000, 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    loadersim::DeviceOptions options = DeviceFor(g_textSampleImage);
    options.strRangeReply = c.reply;
    SimSession s(options, g_textSampleImage);
    s.RunOneAttempt();
    EXPECT_EQ(s.dlg.m_nDevLo, c.nLo);
    EXPECT_EQ(s.dlg.m_nDevHi, c.nHi);
    EXPECT_EQ(s.dlg.Outcome(), c.bFits ? UpdateOutcome::Success : UpdateOutcome::ImageRefused);
    EXPECT_EQ(s.device.WasWritten(), c.bFits);
    if (!c.bFits) {
      ASSERT_EQ(s.view.boxes.size(), 1u);
      EXPECT_EQ(s.view.boxes[0].text,
                c.nBox == IDS_RANGE_NO_RANGE ? FormatString(c.nBox, c.nLo, c.nHi) : LoadString(c.nBox));
    }
  }
}

TEST(Connect, UnusableAddressCharactersBecomeAAOnTheWayOut) {
  SimSession s(SilentDevice(g_textSampleImage), g_textSampleImage);
  s.dlg.m_strAddr2 = ">";
  s.loop.ScheduleAt(10000, [&] { s.loop.PostMessage(EXIT_BUTTON); });
  s.RunOneAttempt();
  EXPECT_TRUE(s.ShowedText(FormatString(IDS_CONNECTING, "A>", 1000)));
  EXPECT_EQ(s.dlg.m_strAddr1, "A");
  EXPECT_EQ(s.dlg.m_strAddr2, "A");
}

}  // namespace
