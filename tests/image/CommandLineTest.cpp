#include "tools/mkimage/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mkimage::Mode;
using mkimage::ParseCommandLine;

mkimage::CommandLine Parse(const std::vector<std::string_view>& args) { return ParseCommandLine(args); }

TEST(CommandLine, ReadsEachMode) {
  const auto hex = Parse({"--hex", "r.hex", "--name", "R 1", "--kind", "0xd724", "--out", "o.cpp"});
  ASSERT_EQ(hex.error, "");
  EXPECT_EQ(hex.options.mode, Mode::Hex);
  EXPECT_EQ(hex.options.hexPath, "r.hex");
  EXPECT_EQ(hex.options.name, "R 1");
  EXPECT_EQ(hex.options.kind, 0xD724);
  EXPECT_EQ(hex.options.symbol, "g_image");

  const auto decimal = Parse({"--hex", "r.hex", "--name", "R", "--kind", "55073", "--out", "o.cpp"});
  ASSERT_EQ(decimal.error, "");
  EXPECT_EQ(decimal.options.kind, 0xD721);

  const auto sample = Parse({"--sample", "--out", "o.cpp", "--symbol", "g_other"});
  ASSERT_EQ(sample.error, "");
  EXPECT_EQ(sample.options.mode, Mode::Sample);
  EXPECT_EQ(sample.options.symbol, "g_other");

  const auto withChecksum =
      Parse({"--hex", "r.hex", "--name", "R", "--kind", "0xD721", "--checksum", "0xBEEF", "--out", "o.cpp"});
  ASSERT_EQ(withChecksum.error, "");
  EXPECT_EQ(withChecksum.options.checksum, 0xBEEF);
  EXPECT_FALSE(hex.options.checksum.has_value());

  EXPECT_EQ(Parse({"--write-sample-hex", "s.hex"}).options.mode, Mode::WriteSampleHex);
  EXPECT_EQ(Parse({"--help"}).options.mode, Mode::Help);
}

TEST(CommandLine, RefusesArgumentsThatDoNotFit) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "give exactly one of"},
      {{"--sample", "--write-sample-hex", "s.hex"}, "give exactly one of"},
      {{"--hex", "r.hex", "--name", "R", "--kind", "0xD721"}, "--hex needs --out"},
      {{"--hex", "r.hex", "--name", "R", "--out", "o.cpp"}, "--hex needs --kind"},
      {{"--hex", "r.hex", "--name", "R", "--kind", "0xD7G1", "--out", "o"}, "kind '0xD7G1' is not a number"},
      {{"--hex", "r.hex", "--name", "R", "--kind", "0x1D721", "--out", "o"}, "kind '0x1D721' is not a number"},
      {{"--hex", "r.hex", "--name", "R", "--kind", "", "--out", "o"}, "kind '' is not a number"},
      {{"--hex", "r.hex", "--name", "", "--kind", "0xD721", "--out", "o"}, "name is empty"},
      {{"--sample", "--out", "o", "--name", "R"}, "--name does not go with --sample"},
      {{"--sample", "--out", "o", "--symbol", "1x"}, "not a C++ identifier"},
      {{"--sample", "--out"}, "--out needs a value"},
      {{"--sample", "--out", "a", "--out", "b"}, "--out is given twice"},
      {{"--sample", "--verbose"}, "unknown option '--verbose'"},
      {{"--hex", "r", "--name", "R", "--kind", "0xD723", "--checksum", "1", "--out", "o"},
       "text family (kind 0xD721) only"},
      {{"--hex", "r", "--name", "R", "--kind", "0xD721", "--checksum", "0x10000", "--out", "o"},
       "checksum '0x10000' is not a 16-bit number"},
      {{"--sample", "--out", "o", "--checksum", "1"}, "--checksum does not go with --sample"},
  };
  for (const Case& c : cases) {
    const auto line = ParseCommandLine(c.args);
    EXPECT_NE(line.error.find(c.error), std::string::npos) << c.error << " / got: " << line.error;
  }
}

}  // namespace
