#include "tools/mkimage/SourceWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mkimage::CheckSymbol;
using mkimage::QuoteName;

TEST(SourceWriter, QuotesNamesSoTheyCannotBreakTheSource) {
  struct Case {
    std::string name;
    std::string literal;
  };
  const Case cases[] = {
      {"KV-SAMPLE", R"("KV-SAMPLE")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\fw\)", R"("C:\\fw\\")"},  // a trailing backslash must not escape the closing quote
      {"what?\?=", R"("what\?\?=")"},  // no trigraph
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteName(c.name), c.literal);
}

TEST(SourceWriter, SymbolMustBeAnIdentifier) {
  struct Case {
    std::string symbol;
    bool accepted;
  };
  const Case cases[] = {{"g_image", true}, {"_x9", true},  {"", false},
                        {"9lives", false}, {"a-b", false}, {"g_image;int x", false}};
  for (const Case& c : cases) EXPECT_EQ(!CheckSymbol(c.symbol), c.accepted) << c.symbol;
}

TEST(SourceWriter, OriginCannotExtendTheCommentLine) {
  mkimage::BuiltImage image{"N", 0xD721, 0, {{0x0000, std::vector<std::uint8_t>(16, 0), 0}}};
  const std::string source = mkimage::WriteImageSource(image, "g_image", "dir\\\nint oops;");
  const std::string firstLine = source.substr(0, source.find('\n'));
  EXPECT_EQ(firstLine.find('\\'), std::string::npos) << firstLine;
  EXPECT_EQ(source.substr(firstLine.size() + 1, 19), "#include <cstdint>\n");
}

}  // namespace
