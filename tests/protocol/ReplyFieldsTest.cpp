#include "protocol/ReplyFields.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyFields, CodeNeedsFourCharacters) {
  EXPECT_EQ(ReplyCode("0006"), "06");
  EXPECT_EQ(ReplyCode("0015xyz"), "15");
  EXPECT_EQ(ReplyCode("006"), "");
  EXPECT_EQ(ReplyCode(""), "");
}

TEST(ReplyFields, HexFieldsReadWhatIsThere) {
  struct Case {
    const char* reply;
    int nIndex;
    int nDigits;
    bool bRead;
    unsigned value;
  };
  const Case cases[] = {
      {"00ABCD", 2, 4, true, 0xABCD},
      {"00abcd", 2, 4, true, 0xABCD},
      {"0012zz", 2, 4, true, 0x12},            // leading digits, as %4X reads them
      {"00ABCDEF", 2, 4, true, 0xABCD},        // no more than the field
      {"0012345678", 2, 8, true, 0x12345678},  // indexes 2 to 9
      {"00AB", 2, 4, true, 0xAB},              // a short reply: the digits it has
      {"001234567", 2, 8, true, 0x1234567},
      {"00", 2, 4, false, 7},      // ends before the field: not read
      {"00zz12", 2, 4, false, 7},  // no digit at the start
      {"", 0, 1, false, 7},
  };
  for (const Case& c : cases) {
    unsigned value = 7;
    EXPECT_EQ(ReadHexField(c.reply, c.nIndex, c.nDigits, value), c.bRead) << c.reply;
    EXPECT_EQ(value, c.value) << c.reply;
  }
}

}  // namespace
