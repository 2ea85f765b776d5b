// Names, addresses and device texts reach a terminal or a box: their
// control characters show as what they are and act on nothing.
#include <gtest/gtest.h>

#include <string>

#include "ascii/VisibleText.h"

namespace {

TEST(VisibleText, ControlCharactersShowAsHexAndOtherTextStays) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/tmp/plain name.csv", "/tmp/plain name.csv"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},  // ESC, C0
      {std::string("nul\0bel\a\r\n", 10), "nul\\x00bel\\x07\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"csi\xC2\x9B"
       "1m",
       "csi\\x9b1m"},  // C1 as a UTF-8 pair
      {"csi\x9B"
       "1m",
       "csi\\x9b1m"},                                                    // C1 as a single byte
      {"\xC2\xA0\xC3\xA9\xE2\x82\xAC", "\xC2\xA0\xC3\xA9\xE2\x82\xAC"},  // NBSP, é, € (0x82 inside a character)
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                          // 0x9F and 0x98 continue a character
      {"back\\slash", "back\\slash"},
      {"end\xC2", "end\xC2"},  // a cut pair is no control
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

}  // namespace
