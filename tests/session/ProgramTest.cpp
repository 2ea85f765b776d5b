// Whole updates against the emulator's device library in virtual time: each
// family and variant ends with the image in flash, and every way programming
// can fail is reported, never taken for success.
#include <algorithm>
#include <string>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int Occurrences(const Bytes& haystack, const Bytes& needle) {
  int n = 0;
  for (auto it = haystack.begin();; ++it) {
    it = std::search(it, haystack.end(), needle.begin(), needle.end());
    if (it == haystack.end()) return n;
    ++n;
  }
}

// Block request heads as they appear on the wire: start byte, 24 11 3F, the
// mark ('.', '?' scrambled, or the dspavr address) and the command.
const Bytes PLAIN_BLOCK{0xFD, 0x24, 0x11, 0x3F, 0x2E, 0x0D};
const Bytes SCRAMBLED_BLOCK{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x0D};

// Progress reaches the view as figures beside its text, climbing from 0 over
// the whole image, and the success says that it is one.
void ExpectStatusFigures(const CScriptedView& view, int nTotal) {
  ASSERT_EQ(view.statusFigures.size(), view.statusTexts.size());
  int nLastPercent = -1;
  bool bSuccess = false;
  for (std::size_t i = 0; i < view.statusTexts.size(); ++i) {
    const StatusFigures& f = view.statusFigures[i];
    if (f.kind == StatusKind::Success) bSuccess = view.statusTexts[i] == LoadString(IDS_SUCCESS);
    if (f.kind != StatusKind::Progress) continue;
    EXPECT_EQ(view.statusTexts[i], FormatString(IDS_PROGRESS, nTotal, f.nPercent));
    EXPECT_EQ(f.nTotal, nTotal);
    EXPECT_EQ(f.nDone * 100 / nTotal, f.nPercent);
    if (nLastPercent < 0) {
      EXPECT_EQ(f.nPercent, 0);
    }
    EXPECT_GT(f.nPercent, nLastPercent);
    nLastPercent = f.nPercent;
  }
  EXPECT_GE(nLastPercent, 0);
  EXPECT_TRUE(bSuccess);
}

const CTestImage ACROSS_BIT_15(IMAGE_KIND_BINARY, {0x7F00, 0x7F80, 0x8000, 0x8080});

struct Variant {
  const char* name;
  const FirmwareImage& image;
  bool bMega128 = false;
  bool bLumatra = false;
  bool bBrenzel = false;
  bool bDspAvr = false;
  bool bAdr16 = false;
  bool bJsp = false;
  std::uint8_t nClass9 = 0x20;
  std::uint8_t nClass8 = 0x1A;
  const char* version = "F3250301";
  int nFinalBaud = 9600;
  std::vector<std::pair<Bytes, int>> wire{};  // byte sequences and how often each must go out
};

TEST(WholeUpdate, EveryFamilyAndVariantEndsWithTheImageInFlash) {
  const int nBlocks = g_image.count;
  const Variant variants[] = {
      {.name = "binary release",
       .image = g_image,
       .bMega128 = true,
       .wire = {{PLAIN_BLOCK, nBlocks}, {SCRAMBLED_BLOCK, 0}}},
      {.name = "text release", .image = g_textSampleImage, .version = "250301"},
      {.name = "text, speed switch to 57600", .image = g_textSampleImage, .version = "F2250301", .nFinalBaud = 57600},
      {.name = "text, speed switch to 38400", .image = g_textSampleImage, .nFinalBaud = 38400},
      {.name = "brenzel", .image = g_textSampleImage, .bBrenzel = true, .version = "250301"},
      {.name = "lumatra: first block scrambled",
       .image = g_image,
       .bMega128 = true,
       .bLumatra = true,
       .nFinalBaud = 38400,
       .wire = {{SCRAMBLED_BLOCK, 1}, {PLAIN_BLOCK, nBlocks - 1}}},
      {.name = "class 1B/01 scrambles every block",
       .image = LOW_BINARY,
       .nClass9 = 0x1B,
       .nClass8 = 0x01,
       .wire = {{SCRAMBLED_BLOCK, 3}, {PLAIN_BLOCK, 0}}},
      {.name = "adr16 across bit 15",
       .image = ACROSS_BIT_15,
       .bMega128 = true,
       .bAdr16 = true,
       .wire = {{{0xFD, 0x24, 0x11, 0x3F, 0x2E, 0x0E, 0x00, 0xFF}, 1},
                {{0xFD, 0x24, 0x11, 0x3F, 0x2E, 0x0E, 0x01, 0x00}, 1}}},
      {.name = "dspavr puts its address in the block",
       .image = g_image,
       .bDspAvr = true,
       .wire = {{{0xFD, 0x24, 0x11, 0x3F, 'A', 0x0D}, nBlocks}}},
      {.name = "jsp greets with its bytes",
       .image = LOW_BINARY,
       .bMega128 = true,
       .bJsp = true,
       .wire = {{{0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x12, 0x34, 0x56, 0x78}, -1}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    loadersim::DeviceOptions options = DeviceFor(v.image);
    options.bLumatra = v.bLumatra;
    options.bBrenzel = v.bBrenzel;
    options.bDspAvr = v.bDspAvr;
    options.bAdr16 = v.bAdr16;
    options.nClass9 = v.nClass9;
    options.nClass8 = v.nClass8;
    options.strVersion = v.version;
    SimSession s(options, v.image);
    s.dlg.m_bMega128 = v.bMega128;
    s.dlg.m_bJsp = v.bJsp;
    s.dlg.m_jspBytes = {0x12, 0x34, 0x56, 0x78};

    EXPECT_EQ(s.RunOneAttempt(), IDCANCEL);
    EXPECT_TRUE(s.Showed(IDS_SUCCESS));
    ExpectStatusFigures(s.view, static_cast<int>(v.image.BytesToProgram()));
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(s.FlashHoldsImage());
    EXPECT_EQ(s.Boxes(), "");
    ASSERT_FALSE(s.link.opens.empty());
    EXPECT_EQ(s.link.opens.back().nBaud, v.nFinalBaud);
    if (!v.image.IsBinary()) {
      EXPECT_FALSE(s.device.InLoader()) << "left the loader on Q";
    }
    for (const auto& [bytes, nTimes] : v.wire) {
      const int n = Occurrences(s.link.written, bytes);
      if (nTimes < 0) {
        EXPECT_GT(n, 0);
      } else {
        EXPECT_EQ(n, nTimes);
      }
    }
  }
}

// A device behind a line faster than its nominal speed (a USB device of its
// own, a pseudo-terminal) answers before the request could have crossed a
// real cable. That alone is no mix-up: the update succeeds.
TEST(WholeUpdate, DeviceFasterThanTheNominalLineIsUpdated) {
  for (const FirmwareImage* image : {&g_image, &g_textSampleImage}) {
    SCOPED_TRACE(image->name);
    loadersim::DeviceOptions options = DeviceFor(*image);
    options.bPace = false;
    SimSession s(options, *image);
    s.dlg.m_bMega128 = TRUE;
    s.RunOneAttempt();
    s.ExpectUpdated();
  }
}

TEST(WholeUpdate, ProgressCountsTheReleaseBytesFromZeroAndNeverShows100) {
  loadersim::DeviceOptions options = DeviceFor(g_image);
  SimSession s(options);
  s.dlg.m_bMega128 = TRUE;
  s.RunOneAttempt();
  EXPECT_TRUE(s.ShowedText("\r\n41472 Bytes to program\r\n\r\nprogramming  ... 0 %"));
  EXPECT_TRUE(s.ShowedText("\r\n41472 Bytes to program\r\n\r\nprogramming  ... 99 %"));
  EXPECT_FALSE(s.ShowedText("\r\n41472 Bytes to program\r\n\r\nprogramming  ... 100 %"));
  EXPECT_FALSE(s.view.beeps.empty());
}

struct Failure {
  const char* name;
  const FirmwareImage& image;
  bool bLumatra = false;
  std::vector<int> refuseAt{};
  double dRefuse = 0;
  int nHangUpAt = -1;
  const char* box;
  UpdateOutcome outcome = UpdateOutcome::ProgrammingError;
};

TEST(WholeUpdate, FailuresAreReportedInABoxAndNeverAsSuccess) {
  const FirmwareImage wrongChecksum = WithChecksum(g_textSampleImage, g_textSampleImage.checksum ^ 0x0101);
  const Failure failures[] = {
      {.name = "a refused block", .image = LOW_BINARY, .refuseAt = {1}, .box = "Programming Error (NAK) !"},
      {.name = "lumatra: the scrambled first block refused",
       .image = g_image,
       .bLumatra = true,
       .refuseAt = {0},
       .box = "Programming Error (possibly version problem) !"},
      {.name = "lumatra: a later block refused",
       .image = g_image,
       .bLumatra = true,
       .refuseAt = {2},
       .box = "Programming Error (NAK) !"},
      {.name = "text: six NAKs for a record",
       .image = g_textSampleImage,
       .dRefuse = 1,
       .box = "Programming Error (NAK) !"},
      {.name = "text: the checksum differs", .image = wrongChecksum, .box = "Programming Error (CRC) !"},
      {.name = "binary: the line hangs up",
       .image = LOW_BINARY,
       .nHangUpAt = 1,
       .box = "Programming Error (no answer) !"},
      {.name = "text: the line hangs up",
       .image = g_textSampleImage,
       .nHangUpAt = 3,
       .box = "Programming Error (no answer) !"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    loadersim::DeviceOptions options = DeviceFor(f.image);
    options.bLumatra = f.bLumatra;
    options.faults.refuseAt = f.refuseAt;
    options.faults.dRefuse = f.dRefuse;
    options.faults.nHangUpAt = f.nHangUpAt;
    SimSession s(options, f.image);
    s.dlg.m_bMega128 = TRUE;

    EXPECT_EQ(s.RunOneAttempt(), IDCANCEL);
    ASSERT_EQ(s.view.boxes.size(), 1u) << s.Boxes();
    EXPECT_EQ(s.view.boxes[0].text, f.box);
    EXPECT_EQ(s.view.boxes[0].caption, "Update");
    EXPECT_EQ(s.view.boxes[0].nType & MB_ICON_MASK, MB_ICONWARNING);
    EXPECT_FALSE(s.Showed(IDS_SUCCESS));
    EXPECT_EQ(s.dlg.Outcome(), f.outcome);
    EXPECT_TRUE(s.view.beeps.empty()) << "no final pause after an error";
    EXPECT_TRUE(s.Showed(IDS_GREETING)) << "the window offers the next device";
  }
}

// Older loaders do not answer the checksum request: updated, but the
// technician and a script are told that nothing confirmed it.
TEST(WholeUpdate, UnansweredChecksumRequestIsSuccessThatSaysItIsUnconfirmed) {
  SimSession s(DeviceFor(g_textSampleImage), g_textSampleImage);
  const std::string request = ":02020021";  // start 0x0200, type 21
  s.link.swallow = [&](const std::uint8_t* p, int n) {
    return std::search(p, p + n, request.begin(), request.end()) != p + n;
  };
  s.RunOneAttempt();
  EXPECT_TRUE(s.ShowedText(std::string(LoadString(IDS_SUCCESS)) + LoadString(IDS_CHECKSUM_UNCONFIRMED)));
  EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::SuccessUnconfirmed);
  EXPECT_EQ(s.Boxes(), "");
  EXPECT_TRUE(s.FlashHoldsImage());
}

TEST(WholeUpdate, EscWhileProgrammingStopsBetweenRecords) {
  struct Case {
    const char* name;
    const FirmwareImage& image;
    const char* box;  // a text exchange ends with its own message
  };
  const Case cases[] = {
      {"binary: quiet stop, beep and pause", g_image, ""},
      {"text: the running exchange reports the abort", g_textSampleImage, "Programming aborted !;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s(DeviceFor(c.image), c.image);
    s.dlg.m_bMega128 = TRUE;
    s.When([&] { return s.dlg.m_nPhase == 3 && s.device.WasWritten(); }, [&] { s.loop.PostMessage(ESC_KEY); });
    s.RunOneAttempt();
    EXPECT_EQ(s.Boxes(), c.box);
    EXPECT_FALSE(s.Showed(IDS_SUCCESS));
    EXPECT_FALSE(s.FlashHoldsImage());
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Aborted);
    EXPECT_FALSE(g_bAbortEnabled);
  }
}

// Answers sent twice: whatever the exchanges make of them, the run never
// ends in success with a flash that lacks the image.
TEST(WholeUpdate, DoubledAnswersNeverGiveAFalseSuccess) {
  for (const FirmwareImage* image : {&LOW_BINARY.Image(), &g_textSampleImage}) {
    for (std::uint64_t nSeed = 1; nSeed <= 4; ++nSeed) {
      loadersim::DeviceOptions options = DeviceFor(*image);
      options.nSeed = nSeed;
      options.faults.dDouble = 0.5;
      options.faults.dDamage = 0.1;
      SimSession s(options, *image);
      s.dlg.m_bMega128 = TRUE;
      s.RunOneAttempt();
      const bool bSuccess = s.dlg.Outcome() == UpdateOutcome::Success;
      EXPECT_TRUE(!bSuccess || s.FlashHoldsImage()) << "seed " << nSeed;
      EXPECT_EQ(bSuccess, s.Showed(IDS_SUCCESS) && s.view.boxes.empty()) << "seed " << nSeed << s.Boxes();
    }
  }
}

// A slow device (an erase, a network bridge) that sends its answers to
// records twice: the copy of a late answer is still told apart or settled.
TEST(WholeUpdate, SlowDeviceDoublingItsAnswersIsUpdated) {
  for (const std::int64_t nLateMs : {300, 900}) {
    for (const FirmwareImage* image : {&LOW_BINARY.Image(), &g_textSampleImage}) {
      for (const bool bPaced : {true, false}) {
        SCOPED_TRACE(testing::Message() << nLateMs << " ms, " << image->name << (bPaced ? ", paced" : ", unpaced"));
        loadersim::DeviceOptions options = DeviceFor(*image);
        options.faults.nLateMs = nLateMs;
        options.faults.bLateWritesOnly = true;
        options.faults.dDouble = 0.5;
        options.nSeed = 7;
        SimSession s(options, *image);
        s.link.bPaced = bPaced ? TRUE : FALSE;
        s.dlg.m_bMega128 = TRUE;
        s.RunOneAttempt();
        s.ExpectUpdated();
      }
    }
  }
}

// Every answer sent twice, greetings and barriers too: each copy is told
// apart (on a paced line) or settled by a barrier and a sending again, and
// the device is updated in both families, the line paced or not, also when
// the answer to a record is lost between copies.
TEST(WholeUpdate, EveryAnswerSentTwiceStillUpdates) {
  for (const FirmwareImage* image : {&LOW_BINARY.Image(), &g_textSampleImage}) {
    for (const bool bPaced : {true, false}) {
      for (const bool bLost : {false, true}) {
        SCOPED_TRACE(std::string(image->name) + (bPaced ? ", paced" : ", unpaced") + (bLost ? ", answer 3 lost" : ""));
        loadersim::DeviceOptions options = DeviceFor(*image);
        options.faults.dDouble = 1;
        if (bLost) options.faults.loseAnswerAt = {3};
        SimSession s(options, *image);
        s.link.bPaced = bPaced ? TRUE : FALSE;
        s.dlg.m_bMega128 = TRUE;
        s.RunOneAttempt();
        s.ExpectUpdated();
      }
    }
  }
}

}  // namespace
