// The soak: many seeded whole updates of both families against a device whose
// answers come late (just above and well above the resend interval), twice,
// or not at all because its request was damaged. Whatever the faults, a run
// ends with the image in flash and success, or with a reported failure: never
// with success over a wrong flash, and never without end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

// Seeds per family and fault class: KELVORA_SOAK_SEEDS, or a few for the
// suite.
std::uint64_t SeedsPerClass() {
  const char* pszSeeds = std::getenv("KELVORA_SOAK_SEEDS");
  const long long n = pszSeeds != nullptr ? std::atoll(pszSeeds) : 0;
  return n > 0 ? static_cast<std::uint64_t>(n) : 24;
}
// A run that has not ended by then hangs: a whole attempt with every record
// sent many times takes a few minutes of virtual time at most.
constexpr std::int64_t HANG_LIMIT_MS = std::int64_t{30} * 60 * 1000;

const CTestImage BINARY_RELEASE(IMAGE_KIND_BINARY, {0x0000, 0x0080, 0x0100, 0x0180, 0x0200, 0x0280, 0x0300, 0x0380});

struct FaultMix {
  const char* name;
  bool bExpectSuccess;  // a healthy device on a poor line: nearly every run must succeed
  // Lateness as a share of the family's resend interval (in percent): a
  // share dLateShare of the answers to records is late by nLatePct and up to
  // nLateRandomPct more.
  int nLatePct = 0;
  int nLateRandomPct = 0;
  double dLateShare = 1;
  double dDouble = 0;
  double dDamage = 0;
  double dByteFault = 0;  // bytes lost or flipped, half each, each way
  double dRefuse = 0;
  bool bDies = false;           // the device falls silent at a request drawn from the seed
  bool bLateWritesOnly = true;  // only answers to records and blocks are late: a flash busy writing
  // Connect classes (see ConnectDevice): the device's range, answer time
  // and version answers drawn from the seed.
  enum class Connect { None, AnyRange, RollingVersion } connect = Connect::None;
  bool bConnectLossy = false;  // and requests lost, bytes lost or flipped, handshake answers doubled
  bool bUnpacedLine = false;   // the device paces its bytes, but the program is not told so (a network port)
  int nGoalPct = 90;           // with bExpectSuccess: the least share of runs that succeed
};

const FaultMix MIXES[] = {
    {.name = "loss and noise, 0.2 % of bytes", .bExpectSuccess = true, .dByteFault = 0.002},
    {.name = "lost requests, 5 %", .bExpectSuccess = true, .dDamage = 0.05},
    {.name = "late answers, up to 2 intervals", .bExpectSuccess = true, .nLateRandomPct = 200, .dLateShare = 0.1},
    {.name = "every answer late, 0.9-1.3 intervals", .bExpectSuccess = true, .nLatePct = 90, .nLateRandomPct = 40},
    {.name = "refusals, 2 %", .bExpectSuccess = false, .dRefuse = 0.02},
    {.name = "doubled answers, 5 %", .bExpectSuccess = false, .dDouble = 0.05},
    {.name = "a dying device", .bExpectSuccess = false, .bDies = true},
    // A copy of a slow answer can pass for the answer owed to a resending:
    // only the barrier's answer says that nothing more is owed.
    {.name = "late, doubled and lossy",
     .bExpectSuccess = false,
     .nLatePct = 90,
     .nLateRandomPct = 40,
     .dDouble = 0.03,
     .dDamage = 0.05},
    // The far end as the program models it: one frame at a time, answers in
    // order, each late (greetings too), lost with its request, damaged, or
    // sent twice back to back.
    {.name = "in-order device",
     .bExpectSuccess = false,
     .nLateRandomPct = 250,
     .dDouble = 0.002,
     .dDamage = 0.05,
     .dByteFault = 0.002,
     .bLateWritesOnly = false},
    // Connect: a slow device (every answer 0-900 ms late) with a reserved
    // range of any shape, or one whose version answers differ and whose
    // first version (information) answer comes after the request's resend.
    {.name = "slow connect, any range", .bExpectSuccess = true, .connect = FaultMix::Connect::AnyRange},
    {.name = "slow connect, any range, lossy",
     .bExpectSuccess = true,
     .connect = FaultMix::Connect::AnyRange,
     .bConnectLossy = true},
    {.name = "rolling version answers, late", .bExpectSuccess = true, .connect = FaultMix::Connect::RollingVersion},
    // Doubled answers, in every phase (connect, each record, the end
    // records, the checksum, the final pause): ridden out. On a paced line
    // the copy is told apart while the next request crosses the line;
    // elsewhere a barrier and a sending again settle it, also when the
    // request after a doubled answer is lost.
    {.name = "doubled answers, 5 %, paced", .bExpectSuccess = true, .dDouble = 0.05, .nGoalPct = 99},
    {.name = "doubled answers, 5 %, unpaced",
     .bExpectSuccess = true,
     .dDouble = 0.05,
     .bUnpacedLine = true,
     .nGoalPct = 95},
    {.name = "doubled answers, 30 %, paced", .bExpectSuccess = true, .dDouble = 0.3, .nGoalPct = 99},
    {.name = "doubled answers, 30 %, unpaced",
     .bExpectSuccess = true,
     .dDouble = 0.3,
     .bUnpacedLine = true,
     .nGoalPct = 95},
    {.name = "doubled answers, lost requests, paced",
     .bExpectSuccess = true,
     .dDouble = 0.1,
     .dDamage = 0.05,
     .nGoalPct = 95},
    {.name = "doubled answers, lost requests, unpaced",
     .bExpectSuccess = true,
     .dDouble = 0.1,
     .dDamage = 0.05,
     .bUnpacedLine = true,
     .nGoalPct = 95},
    {.name = "doubled, late and lost, unpaced",
     .bExpectSuccess = true,
     .nLateRandomPct = 200,
     .dLateShare = 0.1,
     .dDouble = 0.1,
     .dDamage = 0.05,
     .bUnpacedLine = true,
     .nGoalPct = 95},
};
constexpr std::size_t MIX_COUNT = std::size(MIXES);

struct Family {
  const char* name;
  const FirmwareImage& image;
  std::int64_t nResendMs;       // a request goes out again when no answer came within this
  bool bLumatra = false;        // 38400 baud: a block takes less than a timer period on the line
  bool bChecksumAnswer = true;  // text: older loaders leave the checksum request unanswered
};

const Family FAMILIES[] = {
    {"binary, 9600 baud", BINARY_RELEASE.Image(), 1000},
    {"binary (lumatra), 38400 baud", BINARY_RELEASE.Image(), 1000, true},
    {"text", g_textSampleImage, 1500},
    {"text, checksum unanswered", g_textSampleImage, 1500, false, false},
};

enum class Verdict { Success, ReportedFailure, FalseSuccess, TwoVerdicts, Hang, RightlyRefused, IntoReservedRange };
constexpr const char* VERDICT_NAMES[] = {
    "success, correct flash",    "reported failure",     "false success", "two verdicts", "hang",
    "refused as its range asks", "into a reserved range"};
constexpr std::size_t VERDICT_COUNT = std::size(VERDICT_NAMES);

// The connect classes' device: its answer time, its range (text) or class
// (binary), drawn from the seed. Returns whether the release may be written
// beside the range the device gives.
bool ConnectDevice(const Family& family, const FaultMix& mix, std::uint64_t nSeed, loadersim::DeviceOptions& options) {
  loadersim::CRandom random(nSeed * 11 + 7);
  options.faults.bLateWritesOnly = false;
  options.nAnswerMs = random.Below(mix.connect == FaultMix::Connect::AnyRange ? 901 : 301);
  if (mix.bConnectLossy) {
    options.faults.dDamage = 0.03;
    options.faults.dLoseIn = options.faults.dLoseOut = options.faults.dFlipIn = options.faults.dFlipOut = 0.0005;
    options.dDoubleConnect = 0.1;
  }
  const bool bText = !family.image.IsBinary();
  if (mix.connect == FaultMix::Connect::RollingVersion) {
    options.bVersionCounter = true;
    options.bGreetingIsRange = true;
    const std::int64_t nLateMs = family.nResendMs + 100 + random.Below(2000);
    (bText ? options.lateFirst.nVersionMs : options.lateFirst.nClassMs) = nLateMs;
  } else {
    options.bGreetingIsRange = random.Chance(0.5);
  }
  if (!bText) {
    // Known classes keep what the table says; the others something the
    // release overlaps.
    struct Class {
      std::uint8_t n9, n8;
      std::uint16_t nLo;
      bool bKnown;
    };
    static constexpr Class CLASSES[] = {
        {0x20, 0x1A, 0xFC00, true},  {0x20, 0x1B, 0x7C00, true},  {0x1B, 0x01, 0x3C00, true},
        {0x30, 0x1A, 0x0200, false}, {0x20, 0x1C, 0x0000, false}, {0x1B, 0x02, 0x0300, false},
    };
    const Class& c = CLASSES[static_cast<std::size_t>(random.Below(std::ssize(CLASSES)))];
    options.nClass9 = c.n9;
    options.nClass8 = c.n8;
    options.nReservedLo = c.nLo;
    options.nReservedHi = 0xFFFF;
    return c.bKnown;
  }
  // Low addresses that read like a month and a day, ranges the release
  // (0x0203-0x038F) overlaps, low above high, and any two addresses.
  struct Range {
    std::uint16_t nLo, nHi;
  };
  static constexpr Range RANGES[] = {{0x0212, 0x12FF}, {0x0412, 0x12FF}, {0x0312, 0x0331}, {0xFC00, 0xFFFF},
                                     {0x0300, 0xFFFF}, {0xFC00, 0x000F}, {0x1230, 0x0400}};
  const std::int64_t nShape = random.Below(std::ssize(RANGES) + 1);
  Range r{};
  if (nShape < std::ssize(RANGES)) {
    r = RANGES[static_cast<std::size_t>(nShape)];
  } else {
    r = {static_cast<std::uint16_t>(random.Next()), static_cast<std::uint16_t>(random.Next())};
  }
  if (mix.connect == FaultMix::Connect::RollingVersion)
    r = nSeed % 2 != 0 ? Range{0x0412, 0x12FF} : Range{0x0212, 0x12FF};
  options.nReservedLo = r.nLo;
  options.nReservedHi = r.nHi;
  const unsigned nStart = family.image.Start();
  const unsigned nEnd = static_cast<unsigned>(family.image.End());
  return r.nLo <= r.nHi && !(nStart <= r.nHi && nEnd >= r.nLo);
}

Verdict RunSeed(const Family& family, const FaultMix& mix, std::uint64_t nSeed) {
  loadersim::DeviceOptions options = DeviceFor(family.image);
  options.nSeed = nSeed;
  options.faults.nLateMs = family.nResendMs * mix.nLatePct / 100;
  options.faults.nLateRandomMs = family.nResendMs * mix.nLateRandomPct / 100;
  options.faults.bLateWritesOnly = mix.bLateWritesOnly;
  options.bLumatra = family.bLumatra;
  options.bChecksumAnswer = family.bChecksumAnswer;
  options.faults.dLateShare = mix.dLateShare;
  options.faults.dDouble = mix.dDouble;
  options.faults.dDamage = mix.dDamage;
  options.faults.dLoseIn = options.faults.dLoseOut = mix.dByteFault / 2;
  options.faults.dFlipIn = options.faults.dFlipOut = mix.dByteFault / 2;
  options.faults.dRefuse = mix.dRefuse;
  // Dies somewhere between connecting and the end of programming.
  if (mix.bDies) options.faults.nSilentFrom = 2 + static_cast<int>(nSeed % 40);
  const bool bFits = mix.connect == FaultMix::Connect::None || ConnectDevice(family, mix, nSeed, options);
  SimSession s(options, family.image);
  if (mix.bUnpacedLine) s.link.bPaced = FALSE;
  s.dlg.m_bMega128 = TRUE;
  bool bTimedOut = false;
  s.loop.SetTimeLimit(HANG_LIMIT_MS);
  s.loop.ScheduleAt(HANG_LIMIT_MS, [&] { bTimedOut = true; });
  s.RunOneAttempt();
  if (bTimedOut) return Verdict::Hang;
  const UpdateOutcome outcome = s.dlg.Outcome();
  const bool bSuccess = outcome == UpdateOutcome::Success || outcome == UpdateOutcome::SuccessUnconfirmed;
  if (s.device.ReservedHits() > 0 || (!bFits && s.device.WasWritten())) return Verdict::IntoReservedRange;
  // Once the success text is shown, nothing may take it back.
  const std::string success = LoadString(IDS_SUCCESS);
  const bool bShowedSuccess = std::any_of(s.view.statusTexts.begin(), s.view.statusTexts.end(),
                                          [&](const std::string& text) { return text.starts_with(success); });
  if (bShowedSuccess && (!bSuccess || !s.view.boxes.empty())) return Verdict::TwoVerdicts;
  if (!bFits && outcome == UpdateOutcome::ImageRefused) return Verdict::RightlyRefused;
  if (!bSuccess) return Verdict::ReportedFailure;
  return s.FlashHoldsImage() ? Verdict::Success : Verdict::FalseSuccess;
}

// KELVORA_SOAK_CLASSES: only the classes whose name holds this text (for
// measuring a few classes with many seeds).
bool MixChosen(const FaultMix& mix) {
  const char* pszOnly = std::getenv("KELVORA_SOAK_CLASSES");
  return pszOnly == nullptr || std::string_view(mix.name).find(pszOnly) != std::string_view::npos;
}

using Table = std::vector<std::vector<int>>;  // per mix, per verdict

void PrintTable(const Family& family, const Table& table) {
  std::printf("\n%s family, %llu seeds per class\n%-40s", family.name, static_cast<unsigned long long>(SeedsPerClass()),
              "faults");
  for (const char* verdict : VERDICT_NAMES) std::printf(" | %22s", verdict);
  std::printf("\n");
  std::vector<int> totals(VERDICT_COUNT);
  for (std::size_t m = 0; m < MIX_COUNT; ++m) {
    if (!MixChosen(MIXES[m])) continue;
    std::printf("%-40s", MIXES[m].name);
    for (std::size_t v = 0; v < VERDICT_COUNT; ++v) {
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
  const std::uint64_t nSeeds = SeedsPerClass();
  for (const Family& family : FAMILIES) {
    Table table(MIX_COUNT, std::vector<int>(VERDICT_COUNT));
    for (std::size_t m = 0; m < MIX_COUNT; ++m) {
      if (!MixChosen(MIXES[m])) continue;
      for (std::uint64_t nSeed = 1; nSeed <= nSeeds; ++nSeed) {
        const Verdict verdict = RunSeed(family, MIXES[m], nSeed);
        ++table[m][static_cast<std::size_t>(verdict)];
        EXPECT_NE(verdict, Verdict::FalseSuccess) << family.name << " seed " << nSeed << ": " << MIXES[m].name;
        EXPECT_NE(verdict, Verdict::Hang) << family.name << " seed " << nSeed << ": " << MIXES[m].name;
        EXPECT_NE(verdict, Verdict::IntoReservedRange) << family.name << " seed " << nSeed << ": " << MIXES[m].name;
        EXPECT_NE(verdict, Verdict::TwoVerdicts) << family.name << " seed " << nSeed << ": " << MIXES[m].name;
      }
    }
    PrintTable(family, table);
    // A healthy device on a poor or slow line is updated: the few failures
    // allowed are runs that hit the same record again and again.
    for (std::size_t m = 0; m < MIX_COUNT; ++m) {
      if (!MIXES[m].bExpectSuccess || !MixChosen(MIXES[m])) continue;
      // Runs refused as their range asks could not succeed.
      const int nCould = static_cast<int>(nSeeds) - table[m][static_cast<std::size_t>(Verdict::RightlyRefused)];
      EXPECT_GE(table[m][static_cast<std::size_t>(Verdict::Success)] * 100, nCould * MIXES[m].nGoalPct)
          << family.name << ": " << MIXES[m].name;
    }
  }
}

}  // namespace
