#include "ui/console/ConsoleKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleTestSupport.h"

namespace {

// What the keys of one read post, as short words for readable failures.
std::vector<std::string> Posted(std::string_view bytes, bool bExitEnabled) {
  std::vector<std::string> posted;
  for (const Key& key : DecodeKeys(bytes)) {
    const std::optional<Message> msg = KeyMessage(key, bExitEnabled);
    if (!msg) continue;
    if (msg->nMsg == WM_COMMAND && msg->wParam == static_cast<WPARAM>(IDCANCEL)) {
      posted.emplace_back("Exit");
    } else if (msg->nMsg == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      posted.emplace_back("Return");
    } else if (msg->nMsg == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
      posted.emplace_back("Escape");
    } else {
      posted.emplace_back("?");
    }
  }
  return posted;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  bool bExitEnabled;
  std::vector<std::string> posted;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, PostsWhatTheKeysMean) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Posted(c.bytes, c.bExitEnabled), c.posted);
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"Cr", "\r", true, V{"Return"}}, KeyCase{"Lf", "\n", true, V{"Return"}},
        KeyCase{"CrLfIsOneEnter", "\r\n", true, V{"Return"}}, KeyCase{"TwoEnters", "\r\r", true, V{"Return", "Return"}},
        KeyCase{"LowerQ", "q", true, V{"Exit"}}, KeyCase{"QIsNothingWhileExitDisabled", "q", false, V{}},
        KeyCase{"UpperQ", "Q", true, V{"Exit"}}, KeyCase{"CtrlCPostsNoMessage", "\x03", true, V{}},
        KeyCase{"EscGoesToTheSessionWhileExitEnabled", "\x1b", true, V{"Escape"}},
        KeyCase{"EscGoesToTheSessionWhileExitDisabled", "\x1b", false, V{"Escape"}},
        KeyCase{"TwoEscs", "\x1b\x1b", false, V{"Escape", "Escape"}}, KeyCase{"ArrowIsNoEsc", "\x1b[A", true, V{}},
        KeyCase{"ArrowIsNoEscWhileExitDisabled", "\x1b[A", false, V{}},
        KeyCase{"ArrowInApplicationMode", "\x1bOA", true, V{}},
        KeyCase{"CtrlArrowWithParameters", "\x1b[1;5C", true, V{}}, KeyCase{"FunctionKey", "\x1b[15~", true, V{}},
        KeyCase{"LinuxConsoleF1", "\x1b[[A", true, V{}}, KeyCase{"AltQIsNeitherEscNorQ", "\x1bq", true, V{}},
        KeyCase{"KeyAfterSequence", "\x1b[Bq", true, V{"Exit"}},
        KeyCase{"EscAfterSequence", "\x1b[A\x1b", true, V{"Escape"}},
        KeyCase{"SequenceCutOffByTheRead", "\x1b[1;", true, V{}},
        KeyCase{"OtherBytesIgnored", "x1 \t\x04\x7f\b\xc3\xa4", true, V{}},
        KeyCase{"NulIgnored", std::string("\0\r", 2), true, V{"Return"}}),
    CaseName());

TEST(DecodeKeys, KeepsCharactersAndBackspacesForQuestions) {
  const std::vector<Key> keys = DecodeKeys("1\x7f\b2");
  const std::vector<Key> expected = {
      {KeyCode::Char, '1'}, {KeyCode::Backspace}, {KeyCode::Backspace}, {KeyCode::Char, '2'}};
  EXPECT_EQ(keys, expected);
}

}  // namespace
