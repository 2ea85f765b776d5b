// -version: the release line names what support needs to tell releases apart,
// and the checksum only where the device reports one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <regex>
#include <string>

#include "app/VersionText.h"

namespace {

// Enough words for any image below; -version reads no record.
const std::array<std::uint16_t, 4 * (1 + BINARY_RECORD_DATA)> RECORDS{};

// The line that follows the program's version.
std::string ReleaseLine(const FirmwareImage& image) {
  const std::string text = VersionText(image);
  const auto from = text.find('\n') + 1;
  return text.substr(from, text.find('\n', from) - from);
}

TEST(VersionTextTest, ReleaseLineForEachKind) {
  const std::string longName(300, 'R');
  struct Case {
    FirmwareImage image;
    std::string expected;
  };
  const Case cases[] = {
      {{"REL-1.2.3", IMAGE_KIND_BINARY, 0xBEEF, 3, RECORDS.data()},
       "release REL-1.2.3: kind 0xD723 (binary family), 3 records, 384 bytes"},
      {{"REL-ALT", IMAGE_KIND_BINARY_ALT, 0, 1, RECORDS.data()},
       "release REL-ALT: kind 0xD724 (binary family), 1 records, 128 bytes"},
      {{"TXT-7", IMAGE_KIND_TEXT, 0x0A0B, 4, RECORDS.data()},
       "release TXT-7: kind 0xD721 (text family), 4 records, 64 bytes, checksum 0x0A0B"},
      {{"BROKEN", 0x1234, 0, 0, RECORDS.data()},
       "release BROKEN: kind 0x1234 (refused: not a kind this program sends), 0 records, 0 bytes"},
      {{longName.c_str(), IMAGE_KIND_BINARY, 0, 2, RECORDS.data()},
       "release " + longName + ": kind 0xD723 (binary family), 2 records, 256 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReleaseLine(c.image), c.expected);
}

TEST(VersionTextTest, NamesProgramVersionAndCompiler) {
  const FirmwareImage image{"R", IMAGE_KIND_BINARY, 0, 1, RECORDS.data()};
  EXPECT_TRUE(std::regex_match(VersionText(image),
                               std::regex("kelvora-update [0-9]+\\.[0-9]+\\.[0-9]+\nrelease [^\n]+\ncompiler: "
                                          "(GCC|clang) [0-9][^\n]*\n")))
      << VersionText(image);
}

}  // namespace
