// Splitting tokens off the command line, and rebuilding it from argv.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "SettingsText.h"
#include "app/CommandLine.h"

namespace {

struct SplitCase {
  const char* pszText;
  const char* pszToken;
  int result;
};

TEST(SplitTokenTest, TokenAndStoppingPoint) {
  const SplitCase cases[] = {
      {"-even -B", "-even", 5},
      {"-even", "-even", 5},
      {"-even\t-B", "-even\t-B", 8},
      {"\"-even\" -B", "-even", 6},  // result points at the closing quote
      {"\"-even", "-even", 6},       // no closing quote: up to the end
      {"\"a b\" c", "a b", 4},
      {"\"\"-even\" -B", "\"-even", 7},  // an empty pair does not end the token
      {"\"\" -even", "\" -even", 8},
      {"\"\"", "\"", 2},
      {"\"", "", 1},
  };
  for (const SplitCase& c : cases) {
    char token[TOKEN_BUFFER_SIZE];
    EXPECT_EQ(SplitToken(c.pszText, token), c.result) << "text: [" << c.pszText << "]";
    EXPECT_STREQ(token, c.pszToken) << "text: [" << c.pszText << "]";
  }
}

TEST(SplitTokenTest, LongTokenIsCutButFullyCounted) {
  constexpr char GUARD = '#';
  for (const bool quoted : {false, true}) {
    for (const int length : {258, 259, 260, 300}) {
      const std::string word(static_cast<std::size_t>(length), 'x');
      const std::string text = quoted ? "\"" + word + "\" -B" : word + " -B";
      // Guard bytes behind the buffer catch a write past its end.
      std::array<char, TOKEN_BUFFER_SIZE + 16> buffer;
      buffer.fill(GUARD);
      const int expectedResult = quoted ? length + 1 : length;
      EXPECT_EQ(SplitToken(text.c_str(), buffer.data()), expectedResult) << length << (quoted ? " quoted" : "");
      const std::size_t kept = std::min<std::size_t>(word.size(), TOKEN_BUFFER_SIZE - 1);
      EXPECT_EQ(std::strlen(buffer.data()), kept) << length << (quoted ? " quoted" : "");
      for (std::size_t i = TOKEN_BUFFER_SIZE; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], GUARD) << "written past the token buffer at " << i;
      }
    }
  }
}

std::string Join(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvora-update");
  return JoinArguments(static_cast<int>(args.size()), args.data());
}

TEST(JoinArgumentsTest, QuotesArgumentsWithBlanksAndSkipsEmptyOnes) {
  struct JoinCase {
    std::vector<const char*> args;
    const char* pszText;
  };
  const JoinCase cases[] = {
      {{}, ""},
      {{"-com3"}, "-com3"},
      {{"-com3", "-even", "/B"}, "-com3 -even /B"},
      {{"-even -B"}, "\"-even -B\""},
      {{"-com3", "-even -B", "-TO2"}, "-com3 \"-even -B\" -TO2"},
      {{"-even\t-B"}, "-even\t-B"},
      {{"-a\"b"}, "-a\"b"},
      {{"", "-B"}, "-B"},
      {{"-B", ""}, "-B"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(Join(c.args), c.pszText);
  }
}

TEST(JoinArgumentsTest, ShellQuotedArgumentStaysOneToken) {
  EXPECT_EQ(SettingsText(ParseCommandLine(Join({"-even -B"}).c_str())), SettingsText(UpdateSettings{}));
  const UpdateSettings s = ParseCommandLine(Join({"-com3", "-even -B", "-TO2"}).c_str());
  EXPECT_EQ(s.nPortRow, 2);
  EXPECT_EQ(s.bEvenParity, FALSE);
  EXPECT_EQ(s.bBaudSwitch, TRUE);
  EXPECT_EQ(s.nTimeoutFactor, 2);
}

// An argument whose blank needs quotes and that holds a quote itself would
// reach the options cut at its own quote (-trace='a "b' wrote another file).
TEST(JoinArgumentsTest, AnArgumentThatCannotBeQuotedAsGivenIsNamed) {
  const char* const bad = "-trace=a \"b";
  const struct {
    std::vector<const char*> args;
    const char* pszBad;
  } cases[] = {
      {{"-com3", "-even -B", "-a\"b"}, nullptr},
      {{"-com3", bad, "-B"}, bad},
      {{"\"-even -B\""}, "\"-even -B\""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "kelvora-update");
    const char* pszFound = UnquotableArgument(static_cast<int>(args.size()), args.data());
    EXPECT_STREQ(pszFound, c.pszBad);
  }
}

}  // namespace
