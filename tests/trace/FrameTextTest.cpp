#include "trace/FrameText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Meaning(const std::vector<std::uint8_t>& bytes) {
  CLineBuffer line;
  AppendFrameMeaning(line, bytes);
  return std::string(line.View());
}

TEST(FrameText, NamesEachKindOfFrame) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* meaning;
  };
  const Case cases[] = {
      {"addressed request", {0x02, 0x41, 0x41, 0x4C, 0xCC, 0x03}, "text request \"AAL\", check byte CC good"},
      {"empty request", {0x02, 0x80, 0x03}, "text request \"\", check byte 80 good"},
      {"request with a bad check", {0x02, 0x21, 0x42, 0x42, 0xA2, 0x03}, "text request \"!BB\", check byte A2 BAD"},
      {"reply", {0x01, 'A', 'A', '0', '0', '0', '6', 0x86, 0x03}, "text reply to \"AA\" \"0006\", check byte 86 good"},
      {"reply with a bad check",
       {0x01, 'A', 'A', '0', '0', '0', '7', 0x86, 0x03},
       "text reply to \"AA\" \"0007\", check byte 86 BAD"},
      {"greeting",
       {0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x5B, 0xEA, 0xFE},
       "binary request, 5 bytes: 24 11 3F 3F 07, CRC EA5B good"},
      {"binary request, escapes undone (in the CRC too)",
       {0xFD, 0x24, 0x11, 0xF8, 0x03, 0xF8, 0x00, 0xF8, 0x01, 0x5C, 0xFE},
       "binary request, 4 bytes: 24 11 FE F8, CRC 5CFB good"},
      {"binary reply", {0xFB, 0x01, 0x02, 0x58, 0x9F, 0xFE}, "binary reply, 2 bytes: 01 02, CRC 9F58 good"},
      {"binary reply with a damaged byte",
       {0xFB, 0x01, 0x03, 0x58, 0x9F, 0xFE},
       "binary reply, 2 bytes: 01 03, CRC 9F58 BAD"},
      {"binary request with a made-up CRC",
       {0xFD, 0x24, 0x11, 0x3F, 0x3F, 0x07, 0x12, 0x34, 0xFE},
       "binary request, 5 bytes: 24 11 3F 3F 07, CRC 3412 BAD"},
      // The CRC covers the start byte: a reply's bytes behind a request's start fail.
      {"reply bytes under a request's start",
       {0xFD, 0x01, 0x02, 0x58, 0x9F, 0xFE},
       "binary request, 2 bytes: 01 02, CRC 9F58 BAD"},
      {"bad escape", {0xFD, 0x24, 0xF8, 0x09, 0x00, 0x00, 0xFE}, "binary frame with a bad escape"},
      {"too short", {0xFB, 0x01, 0xFE}, "binary reply too short"},
      {"ACK", {0x06}, "ACK"},
      {"NAK", {0x15}, "NAK"},
      {"noise", {0x41, 0x42}, ""},
      {"cut frame", {0x01, 'A', 'A'}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Meaning(c.bytes), c.meaning) << c.name;
}

TEST(FrameText, OddTextBytesShowEscaped) {
  EXPECT_EQ(Meaning({0x01, 'A', 'A', '"', 0xE9, 0xC9, 0x03}).substr(0, 31), "text reply to \"AA\" \"\\x22\\xE9\", ");
}

TEST(FrameText, LineBufferCutsWhatDoesNotFit) {
  CLineBuffer line;
  const std::vector<std::uint8_t> many(3000, 0x55);
  AppendHexBytes(line, many);
  EXPECT_EQ(line.View().size(), 4096u);
  EXPECT_EQ(line.View().substr(0, 8), "55 55 55");
}

}  // namespace
