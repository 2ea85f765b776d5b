// The soak: many seeded whole updates of both families against a device whose
// answers come late (just above and well above the resend interval), twice,
// or not at all because its request was damaged. Whatever the faults, a run
// ends with the image in flash and success, or with a reported failure: never
// with success over a wrong flash, and never without end.
#include <cstdio>
#include <string>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

constexpr std::uint64_t kSeedsPerFamily = 120;
// A run that has not ended by then hangs: a whole attempt with every record
// sent many times takes a few minutes of virtual time at most.
constexpr std::int64_t kHangLimitMs = std::int64_t{30} * 60 * 1000;

const CTestImage kBinaryRelease(IMAGE_KIND_BINARY, {0x0000, 0x0080, 0x0100, 0x0180, 0x0200, 0x0280, 0x0300, 0x0380});

struct FaultMix {
  const char* name;
  // Lateness as a share of the family's resend interval (in percent): every
  // answer is late by nLatePct and up to nLateRandomPct more.
  int nLatePct;
  int nLateRandomPct;
  double dDouble;
  double dDamage;
};

// Seeds take these mixes in turn.
const FaultMix kMixes[] = {
    {"late, around the resend interval", 90, 40, 0, 0.05},
    {"late, well above the resend interval", 200, 300, 0, 0.05},
    {"late at random, up to 2.5 intervals", 0, 250, 0, 0.1},
    {"doubled answers, damaged requests", 0, 0, 0.05, 0.1},
    {"late, doubled and damaged", 90, 40, 0.03, 0.1},
};
constexpr std::size_t kMixCount = std::size(kMixes);

struct Family {
  const char* name;
  const FirmwareImage& image;
  std::int64_t nResendMs;  // a request goes out again when no answer came within this
  bool bLumatra = false;   // 38400 baud: a block takes less than a timer period on the line
};

const Family kFamilies[] = {
    {"binary, 9600 baud", kBinaryRelease.Image(), 1000},
    {"binary (lumatra), 38400 baud", kBinaryRelease.Image(), 1000, true},
    {"text", g_textSampleImage, 1500},
};

enum class Verdict { Success, ReportedFailure, FalseSuccess, Hang };
constexpr const char* kVerdictNames[] = {"success, correct flash", "reported failure", "false success", "hang"};
constexpr std::size_t kVerdictCount = std::size(kVerdictNames);

Verdict RunSeed(const Family& family, const FaultMix& mix, std::uint64_t nSeed) {
  loadersim::DeviceOptions options = DeviceFor(family.image);
  options.nSeed = nSeed;
  options.faults.nLateMs = family.nResendMs * mix.nLatePct / 100;
  options.faults.nLateRandomMs = family.nResendMs * mix.nLateRandomPct / 100;
  options.faults.bLateWritesOnly = true;  // a flash busy writing; a greeting that slow would not connect
  options.bLumatra = family.bLumatra;
  options.faults.dDouble = mix.dDouble;
  options.faults.dDamage = mix.dDamage;
  SimSession s(options, family.image);
  s.dlg.m_bMega128 = TRUE;
  bool bTimedOut = false;
  s.loop.SetTimeLimit(kHangLimitMs);
  s.loop.ScheduleAt(kHangLimitMs, [&] { bTimedOut = true; });
  s.RunOneAttempt();
  if (bTimedOut) return Verdict::Hang;
  const UpdateOutcome outcome = s.dlg.Outcome();
  const bool bSuccess = outcome == UpdateOutcome::Success || outcome == UpdateOutcome::SuccessUnconfirmed;
  if (!bSuccess) return Verdict::ReportedFailure;
  return s.FlashHoldsImage() ? Verdict::Success : Verdict::FalseSuccess;
}

using Table = std::vector<std::vector<int>>;  // per mix, per verdict

void PrintTable(const Family& family, const Table& table) {
  std::printf("\n%s family, %llu seeds\n%-40s", family.name, static_cast<unsigned long long>(kSeedsPerFamily),
              "faults");
  for (const char* verdict : kVerdictNames) std::printf(" | %22s", verdict);
  std::printf("\n");
  std::vector<int> totals(kVerdictCount);
  for (std::size_t m = 0; m < kMixCount; ++m) {
    std::printf("%-40s", kMixes[m].name);
    for (std::size_t v = 0; v < kVerdictCount; ++v) {
      std::printf(" | %22d", table[m][v]);
      totals[v] += table[m][v];
    }
    std::printf("\n");
  }
  std::printf("%-40s", "all");
  for (int total : totals) std::printf(" | %22d", total);
  std::printf("\n");
}

TEST(Soak, NoSeededRunEndsInFalseSuccessOrHangs) {
  for (const Family& family : kFamilies) {
    Table table(kMixCount, std::vector<int>(kVerdictCount));
    for (std::uint64_t nSeed = 1; nSeed <= kSeedsPerFamily; ++nSeed) {
      const std::size_t nMix = nSeed % kMixCount;
      const Verdict verdict = RunSeed(family, kMixes[nMix], nSeed);
      ++table[nMix][static_cast<std::size_t>(verdict)];
      EXPECT_NE(verdict, Verdict::FalseSuccess) << family.name << " seed " << nSeed << ": " << kMixes[nMix].name;
      EXPECT_NE(verdict, Verdict::Hang) << family.name << " seed " << nSeed << ": " << kMixes[nMix].name;
    }
    PrintTable(family, table);
    // Slow answers alone must not make updates impossible: the answers owed
    // let a device that is merely slow be updated.
    for (std::size_t m = 0; m < 2; ++m) {
      EXPECT_GT(table[m][static_cast<std::size_t>(Verdict::Success)], 0) << family.name << ": " << kMixes[m].name;
    }
  }
}

}  // namespace
