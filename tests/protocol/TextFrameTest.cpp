#include "protocol/TextFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"

namespace {

TEST(TextFrame, BuildsTheWireExamples) {
  struct Case {
    std::uint8_t start;
    const char* addr;
    std::string_view text;
    Bytes wire;
  };
  const Case cases[] = {
      {STX, "AA", "L", {0x02, 0x41, 0x41, 0x4C, 0xCC, 0x03}},
      {STX, nullptr, "!BB", {0x02, 0x21, 0x42, 0x42, 0xA1, 0x03}},
      {STX, nullptr, "", {0x02, 0x80, 0x03}},
      {STX, "AA", "", {0x02, 0x41, 0x41, 0x80, 0x03}},
      {STX, "\x7F\x7F", "v", {0x02, 0x7F, 0x7F, 0x76, 0xF6, 0x03}},  // wildcard address while connecting
      {SOH, "AA", "0006", {0x01, 0x41, 0x41, 0x30, 0x30, 0x30, 0x36, 0x86, 0x03}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[TEXT_FRAME_MAX];
    const int n = BuildTextFrame(c.start, c.addr, c.text, out);
    EXPECT_EQ(Bytes(out, out + n), c.wire) << "text \"" << c.text << "\"";
  }
}

TEST(TextFrame, BuildRefusesTooSmallRoom) {
  std::uint8_t out[5];
  EXPECT_EQ(BuildTextFrame(STX, nullptr, "ab", out), 5);
  EXPECT_EQ(BuildTextFrame(STX, nullptr, "abc", out), 0);
  EXPECT_EQ(BuildTextFrame(STX, "AA", "a", out), 0);
}

struct Parsed {
  unsigned flags = 0;  // every bit any byte gave
  int nComplete = 0;
  std::string text;  // of the last good frame
  int nState = 0;
};

Parsed Parse(const Bytes& bytes, const char* addr = "AA", std::uint8_t start = SOH) {
  Parsed p;
  TextRx rx;
  for (std::uint8_t b : bytes) {
    const unsigned r = TextRxStep(p.nState, rx, start, addr, b);
    p.flags |= r;
    if (r & RX_COMPLETE) {
      ++p.nComplete;
      p.text = std::string(rx.Text());
    }
  }
  return p;
}

const Bytes REPLY_0006 = {0x01, 'A', 'A', '0', '0', '0', '6', 0x86, 0x03};

TEST(TextFrame, ParsesReplies) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* addr;
    int nComplete;
    std::string text;
  };
  const std::string longText(TEXT_REPLY_MAX, 'x');  // even length: XOR 0, BCC 0x80
  const Case cases[] = {
      {"good reply", REPLY_0006, "AA", 1, "0006"},
      {"wildcard address", {0x01, 'B', 'C', 'X', 0x80 ^ 'B' ^ 'C' ^ 'X', 0x03}, "\x7F\x7F", 1, "X"},
      {"empty text, address XOR 0x80", {0x01, 'A', 0xC1, 0x03}, "A\xC1", 1, ""},
      {"empty text, other address", {0x01, 'A', 'B', 0x03}, "AB", 0, ""},
      {"garbage before SOH", Cat({{'z', 0x15, 0x03, 0x02}, REPLY_0006}), "AA", 1, "0006"},
      {"two replies: the second counts", Cat({REPLY_0006, {0x01, 'A', 'A', '1', 0xB1, 0x03}}), "AA", 2, "1"},
      {"bytes 0x80..0xFF are text", {0x01, 'A', 'A', 0xE4, 0x80, 0x80 ^ 0xE4 ^ 0x80, 0x03}, "AA", 1, "\xE4\x80"},
      {"longest text kept", Cat({{0x01, 'A', 'A'}, Ascii(longText), {0x80, 0x03}}), "AA", 1, longText},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.bytes, c.addr);
    EXPECT_EQ(p.nComplete, c.nComplete) << c.name;
    EXPECT_EQ(p.text, c.text) << c.name;
    EXPECT_EQ(p.nState, TEXT_RX_IDLE) << c.name;
  }
}

TEST(TextFrame, DropsBadFrames) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* addr;
  };
  const std::string tooLong(TEXT_REPLY_MAX + 2, 'x');  // even: its BCC would be good
  const Case cases[] = {
      {"first address wrong", {0x01, 'B', 'A', 'X', 0x80 ^ 'B' ^ 'A' ^ 'X', 0x03}, "AA"},
      {"second address wrong", {0x01, 'A', 'B', 'X', 0x80 ^ 'B' ^ 'A' ^ 'X', 0x03}, "AA"},
      {"bad BCC", {0x01, 'A', 'A', '0', '0', '0', '6', 0x87, 0x03}, "AA"},
      {"control byte in text", {0x01, 'A', 'A', '0', 0x15, '0', '0', '6', 0x86, 0x03}, "AA"},
      {"SOH in text: rest ignored", {0x01, 'A', 'A', '0', 0x01, 'A', 'A', 'X', 0x80 ^ 'X', 0x03}, "AA"},
      {"longer than the bound", Cat({{0x01, 'A', 'A'}, Ascii(tooLong), {0x80, 0x03}}), "AA"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.bytes, c.addr);
    EXPECT_EQ(p.nComplete, 0) << c.name;
    EXPECT_TRUE(p.flags & RX_DROPPED) << c.name;
  }
  for (std::size_t i = 3; i <= 6; ++i) {  // any one text byte changed
    Bytes bytes = REPLY_0006;
    bytes[i] ^= 0x01;
    EXPECT_EQ(Parse(bytes).nComplete, 0) << "byte " << i;
  }
}

TEST(TextFrame, ReportsTheBytesBetweenFramesAndTheEnd) {
  TextRx rx;
  int nState = 0;
  EXPECT_EQ(TextRxStep(nState, rx, SOH, "AA", NAK), RX_BETWEEN);
  EXPECT_EQ(TextRxStep(nState, rx, SOH, "AA", SOH), RX_STARTED);
  TextRxStep(nState, rx, SOH, "AA", 'A');
  TextRxStep(nState, rx, SOH, "AA", 'A');
  EXPECT_EQ(nState, TEXT_RX_TEXT);
  // A bad check still ends a frame at its ETX (a sign of life while idle).
  EXPECT_EQ(TextRxStep(nState, rx, SOH, "AA", ETX), RX_ENDED | RX_DROPPED);
  EXPECT_EQ(TextRxStep(nState, rx, SOH, "AA", NAK), RX_BETWEEN);
}

TEST(TextFrame, DeviceSideParsesRequests) {
  // Without an expected address the address characters lead the text.
  EXPECT_EQ(Parse({0x02, 0x21, 0x42, 0x42, 0xA1, 0x03}, nullptr, STX).text, "!BB");
  EXPECT_EQ(Parse({0x02, 0x41, 0x41, 0x4C, 0xCC, 0x03}, nullptr, STX).text, "AAL");
  EXPECT_EQ(Parse({0x02, 0x41, 0x41, 0x4C, 0xCC, 0x03}, "AA", STX).text, "L");
  EXPECT_EQ(Parse(REPLY_0006, "AA", STX).nComplete, 0);  // a reply is not a request
}

}  // namespace
