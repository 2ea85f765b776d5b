// Runs the built mkimage as the build does and checks what a developer sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HexText.h"
#include "tools/mkimage/IntelHexReader.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder of its own for each test, as tests may run side by side.
fs::path WorkDir() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(::testing::TempDir()) / "mkimage-tests" / test->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Outcome RunMkimage(const std::string& args, const fs::path& dir) {
  const fs::path err = dir / "stderr.txt";
  const std::string command =
      std::string("'") + KELVORA_MKIMAGE_PATH + "' " + args + " >/dev/null 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return {status, Slurp(err)};
}

TEST(MkimageProgram, ReportsFaultsOnOneLineWithAFailingStatus) {
  const fs::path dir = WorkDir();
  const fs::path bad = dir / "bad.hex";
  Write(bad, HexLine(0, 0x00, {1, 2}) + HexLine(0x10, 0x00, {3}) + ":0100200004DA\n" + END_OF_FILE);
  const fs::path good = dir / "good.hex";
  Write(good, HexLine(0, 0x00, {1, 2}) + END_OF_FILE);
  const fs::path table = dir / "bad.table";
  Write(table, "# a short record\n\n0200: 01 02 03\n");
  const fs::path out = dir / "out.cpp";
  struct Case {
    std::string args;
    std::string start;  // how stderr starts
  };
  const Case cases[] = {
      {"--hex '" + bad.string() + "' --name N --kind 0xD721 --out '" + out.string() + "'",
       bad.string() + ":3: error: bad checksum"},
      {"--hex '" + (dir / "none.hex").string() + "' --name N --kind 0xD721 --out '" + out.string() + "'",
       "mkimage: error: cannot read"},
      {"--hex '" + good.string() + "' --name N --kind 0xD722 --out '" + out.string() + "'",
       "mkimage: error: kind 0xD722 is not an image kind"},
      {"--hex '" + good.string() + "' --kind 0xD721 --out '" + out.string() + "'",
       "mkimage: error: --hex needs --name"},
      {"", "mkimage: error: give exactly one of"},
      {"--table '" + table.string() + "' --name N --kind 0xD721 --out '" + out.string() + "'",
       table.string() + ":3: error: 3 values; a record of this family has 18"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunMkimage(c.args, dir);
    EXPECT_NE(outcome.status, 0) << c.args;
    EXPECT_EQ(outcome.err.rfind(c.start, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
}

TEST(MkimageProgram, SampleHexBuildsTheSameSourceAsTheBuiltInSample) {
  const fs::path dir = WorkDir();
  const fs::path hex = dir / "sample.hex";  // the name the built-in sample's source mentions
  ASSERT_EQ(RunMkimage("--write-sample-hex '" + hex.string() + "'", dir).status, 0);
  const Outcome fromHex = RunMkimage(
      "--hex '" + hex.string() + "' --name KV-SAMPLE --kind 0xD723 --out '" + (dir / "a.cpp").string() + "'", dir);
  ASSERT_EQ(fromHex.status, 0) << fromHex.err;
  EXPECT_EQ(fromHex.err, "");
  ASSERT_EQ(RunMkimage("--sample --out '" + (dir / "b.cpp").string() + "'", dir).status, 0);
  EXPECT_EQ(Slurp(dir / "a.cpp"), Slurp(dir / "b.cpp"));
}

TEST(MkimageProgram, WarnsWhenTheImageReachesTheAddressLimit) {
  const fs::path dir = WorkDir();
  const fs::path hex = dir / "high.hex";
  Write(hex, HexLine(0xFC00, 0x00, {1}) + END_OF_FILE);
  const Outcome outcome =
      RunMkimage("--hex '" + hex.string() + "' --name N --kind 0xD721 --out '" + (dir / "o.cpp").string() + "'", dir);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err.rfind(hex.string() + ": warning: the image ends at 0xFC0F", 0), 0u) << outcome.err;
}

TEST(MkimageProgram, EmbedsAChecksumGivenWithTheReleaseAndSaysSo) {
  const fs::path dir = WorkDir();
  const fs::path hex = dir / "text.hex";
  Write(hex, HexLine(0x0200, 0x00, {1, 2, 3}) + END_OF_FILE);
  const fs::path source = dir / "o.cpp";
  const std::string command = std::string("'") + KELVORA_MKIMAGE_PATH + "' --hex '" + hex.string() +
                              "' --name N --kind 0xD721 --checksum 0xBEEF --out '" + source.string() + "' >'" +
                              (dir / "stdout.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Slurp(dir / "stdout.txt").rfind("mkimage: checksum 0xBEEF embedded as given", 0), 0u);
  EXPECT_NE(Slurp(source).find("0xBEEF"), std::string::npos);
}

// A table's data bytes also go out as Intel HEX, for the emulator.
TEST(MkimageProgram, TableAlsoWritesItsDataAsHex) {
  const fs::path dir = WorkDir();
  const fs::path table = dir / "rel.table";
  std::string line = "0300:";
  for (int i = 0; i < 130; ++i) {
    char value[4];
    std::snprintf(value, sizeof value, " %02X", i);
    line += value;
  }
  Write(table, line + "\n");
  const fs::path hex = dir / "rel.hex";
  const Outcome outcome = RunMkimage("--table '" + table.string() + "' --name N --kind 0xD723 --out '" +
                                         (dir / "o.cpp").string() + "' --hex-out '" + hex.string() + "'",
                                     dir);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const mkimage::HexReadResult read = mkimage::ReadIntelHex(Slurp(hex));
  ASSERT_FALSE(read.error);
  EXPECT_EQ(read.memory.At(0x0305), 0x05);
  EXPECT_TRUE(read.memory.IsGiven(0x037F));
  EXPECT_FALSE(read.memory.IsGiven(0x0380)) << "the two values after the data are no flash bytes";
}

}  // namespace
