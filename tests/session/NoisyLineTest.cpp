// Whole updates on noisy, slow and unpaced lines against the emulator's
// device library in virtual time: a lost frame costs its own record one
// sending more and nothing after it, and a healthy device is updated.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

constexpr std::int64_t TICK_MS = std::int64_t{TICK_TIMER_PERIOD_MS} * TIMER_MESSAGES_PER_TICK;

// A record or block request on the wire: the binary block head, or a text
// frame (STX and two address characters) whose text begins with a dot.
bool IsDataFrame(const std::uint8_t* p, int n) {
  if (n > 6 && p[0] == 0xFD && p[5] == CMD_BLOCK) return true;
  return n > 4 && p[0] == STX && p[3] == '.';
}

struct LineFamily {
  const char* name;
  const FirmwareImage& image;
  std::int64_t nResendMs;
};
const LineFamily LINE_FAMILIES[] = {{"binary", g_image, 4 * TICK_MS}, {"text", g_textSampleImage, 6 * TICK_MS}};

// One run: the data frames that went out and the virtual time it took.
struct UpdateRun {
  UpdateOutcome outcome;
  bool bFlashRight;
  int nDataFrames;
  std::int64_t nEndMs;
};

// lost(i, nowMs): whether the i-th data frame (from 0) is lost on its way.
UpdateRun RunUpdate(const FirmwareImage& image, const std::function<bool(int, std::int64_t)>& lost,
                    const std::function<void(loadersim::DeviceOptions&)>& tune = {}) {
  loadersim::DeviceOptions options = DeviceFor(image);
  if (tune) tune(options);
  SimSession s(options, image);
  s.dlg.m_bMega128 = TRUE;
  int nFrames = 0;
  s.link.swallow = [&](const std::uint8_t* p, int n) { return IsDataFrame(p, n) && lost(nFrames++, s.loop.NowMs()); };
  s.RunOneAttempt();
  return {s.dlg.Outcome(), s.FlashHoldsImage(), nFrames, s.loop.NowMs()};
}

// A barrier's round trip on top of the resend interval: a hello or an "L"
// and its answer, well below this on a paced 9600 bit/s line.
constexpr std::int64_t BARRIER_MS = 300;

TEST(NoisyLine, OneLostRequestOrAnswerCostsOneResendIntervalAndARoundTrip) {
  for (const LineFamily& f : LINE_FAMILIES) {
    SCOPED_TRACE(f.name);
    const int nRecords = f.image.count;
    const UpdateRun clean = RunUpdate(f.image, [](int, std::int64_t) { return false; });
    ASSERT_EQ(clean.outcome, UpdateOutcome::Success);
    EXPECT_EQ(clean.nDataFrames, nRecords);
    for (const int nLost : {0, nRecords / 2, nRecords - 1}) {
      for (const bool bAnswerLost : {false, true}) {
        SCOPED_TRACE(testing::Message() << nLost << (bAnswerLost ? ": answer lost" : ": request lost"));
        const UpdateRun run = RunUpdate(
            f.image, [&](int i, std::int64_t) { return !bAnswerLost && i == nLost; },
            [&](loadersim::DeviceOptions& o) {
              if (bAnswerLost) o.faults.loseAnswerAt = {nLost};
            });
        EXPECT_EQ(run.outcome, UpdateOutcome::Success);
        EXPECT_TRUE(run.bFlashRight);
        EXPECT_EQ(run.nDataFrames, nRecords + 1);
        std::printf("%s, record %d, %s lost: +%lld ms\n", f.name, nLost, bAnswerLost ? "answer" : "request",
                    static_cast<long long>(run.nEndMs - clean.nEndMs));
        EXPECT_LE(run.nEndMs - clean.nEndMs, f.nResendMs + BARRIER_MS);
      }
    }
  }
}

// The checksum request goes out again after 25 ticks: that, and a round trip.
TEST(NoisyLine, LostChecksumRequestCostsItsResendIntervalAndARoundTrip) {
  const auto isChecksumRequest = [](const std::uint8_t* p, int n) {
    const std::string request = ":02020021";
    return std::search(p, p + n, request.begin(), request.end()) != p + n;
  };
  const auto run = [&](bool bLose) {
    SimSession s(DeviceFor(g_textSampleImage), g_textSampleImage);
    bool bLost = false;
    s.link.swallow = [&](const std::uint8_t* p, int n) {
      if (!bLose || bLost || !isChecksumRequest(p, n)) return false;
      return bLost = true;
    };
    s.RunOneAttempt();
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
    return s.loop.NowMs();
  };
  const std::int64_t nCleanMs = run(false);
  const std::int64_t nLostMs = run(true);
  std::printf("checksum request lost: +%lld ms\n", static_cast<long long>(nLostMs - nCleanMs));
  EXPECT_LE(nLostMs - nCleanMs, 25 * TICK_MS + BARRIER_MS);
}

// Bytes lost or flipped each way at 0.2 %, on the release itself: a quarter
// of its 140-byte blocks is damaged on the way, and each costs its resend
// interval and a round trip, nothing more (waiting out a window after each
// cost five times the clean time).
TEST(NoisyLine, ByteFaultsOnTheReleaseCostEachDamagedFrameOneResend) {
  const UpdateRun clean = RunUpdate(g_image, [](int, std::int64_t) { return false; });
  for (std::uint64_t nSeed = 1; nSeed <= 3; ++nSeed) {
    SCOPED_TRACE(nSeed);
    const UpdateRun run = RunUpdate(
        g_image, [](int, std::int64_t) { return false; },
        [&](loadersim::DeviceOptions& o) {
          o.nSeed = nSeed;
          o.faults.dLoseIn = o.faults.dLoseOut = 0.001;
          o.faults.dFlipIn = o.faults.dFlipOut = 0.001;
        });
    EXPECT_EQ(run.outcome, UpdateOutcome::Success);
    EXPECT_TRUE(run.bFlashRight);
    std::printf("0.2 %% byte faults, seed %llu: %lld ms against %lld ms clean\n",
                static_cast<unsigned long long>(nSeed), static_cast<long long>(run.nEndMs),
                static_cast<long long>(clean.nEndMs));
    EXPECT_LE(run.nEndMs, clean.nEndMs * 3);
  }
}

// A device deaf for a while on its first block (a first erase): that block
// goes out again and again, every later one once.
TEST(NoisyLine, DeviceDeafOnItsFirstBlockCostsNoLaterBlockASending) {
  const UpdateRun clean = RunUpdate(g_image, [](int, std::int64_t) { return false; });
  for (const std::int64_t nDeafMs : {3000, 9000}) {
    SCOPED_TRACE(nDeafMs);
    std::int64_t nFirstMs = -1;
    int nFirstHeard = -1;  // the first sending the device hears
    const UpdateRun run = RunUpdate(g_image, [&](int i, std::int64_t nNowMs) {
      if (nFirstMs < 0) nFirstMs = nNowMs;
      const bool bDeaf = nNowMs < nFirstMs + nDeafMs;
      if (!bDeaf && nFirstHeard < 0) nFirstHeard = i;
      return bDeaf;
    });
    EXPECT_EQ(run.outcome, UpdateOutcome::Success);
    EXPECT_TRUE(run.bFlashRight);
    EXPECT_GE(nFirstHeard, nDeafMs / 1000);  // a sending every resend interval
    EXPECT_EQ(run.nDataFrames, nFirstHeard + g_image.count);
    // Its deaf time, the wait for the next sending it hears, and a barrier.
    std::printf("deaf %lld ms at block 0: +%lld ms\n", static_cast<long long>(nDeafMs),
                static_cast<long long>(run.nEndMs - clean.nEndMs));
    EXPECT_LE(run.nEndMs - clean.nEndMs, nDeafMs + 4 * TICK_MS + BARRIER_MS);
  }
}

// A healthy device whose answer time varies, on a line that paces its bytes
// or one that does not (its own USB port): updated every time. Paced, every
// record goes out once; unpaced, an answer quicker than its record could
// have crossed the line may be a copy, and that record goes out once more.
TEST(NoisyLine, AnswerTimesThatVaryNeverFailAHealthyDevice) {
  struct Case {
    const LineFamily& family;
    bool bPaced;
    std::int64_t nMaxAnswerMs;
  };
  const Case cases[] = {{LINE_FAMILIES[0], true, 600},
                        {LINE_FAMILIES[0], false, 600},
                        {LINE_FAMILIES[1], true, 600},
                        {LINE_FAMILIES[1], false, 600}};
  for (const Case& c : cases) {
    for (std::uint64_t nSeed = 1; nSeed <= 3; ++nSeed) {
      SCOPED_TRACE(std::string(c.family.name) + (c.bPaced ? " paced, seed " : " unpaced, seed ") +
                   std::to_string(nSeed));
      const UpdateRun run = RunUpdate(
          c.family.image, [](int, std::int64_t) { return false; },
          [&](loadersim::DeviceOptions& o) {
            o.bPace = c.bPaced;
            o.nSeed = nSeed;
            o.nAnswerMs = 1;
            o.faults.nLateRandomMs = c.nMaxAnswerMs - 1;
          });
      EXPECT_EQ(run.outcome, UpdateOutcome::Success);
      EXPECT_TRUE(run.bFlashRight);
      if (c.bPaced) {
        EXPECT_EQ(run.nDataFrames, c.family.image.count);
      } else {
        EXPECT_LE(run.nDataFrames, 2 * c.family.image.count);
      }
    }
  }
}

// Bytes lost or flipped each way (half each): the frame checks drop what is
// damaged, the exchanges send again, and the flash ends up right.
TEST(NoisyLine, LostAndFlippedBytesEachWayEndWithTheImageInFlash) {
  struct Case {
    const LineFamily& family;
    double dRate;
  };
  // A block is 140 bytes: at 1 % three blocks in four would be hit.
  const Case cases[] = {{LINE_FAMILIES[0], 0.002}, {LINE_FAMILIES[1], 0.01}};
  for (const Case& c : cases) {
    for (std::uint64_t nSeed = 1; nSeed <= 2; ++nSeed) {
      SCOPED_TRACE(std::string(c.family.name) + " seed " + std::to_string(nSeed));
      const UpdateRun run = RunUpdate(
          c.family.image, [](int, std::int64_t) { return false; },
          [&](loadersim::DeviceOptions& o) {
            o.nSeed = nSeed;
            o.faults.dLoseIn = o.faults.dLoseOut = c.dRate / 2;
            o.faults.dFlipIn = o.faults.dFlipOut = c.dRate / 2;
          });
      EXPECT_EQ(run.outcome, UpdateOutcome::Success);
      EXPECT_TRUE(run.bFlashRight);
    }
  }
}

}  // namespace
