// The table of records a release may come as: what is read, and every fault
// named with its line.
#include "tools/mkimage/TableReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/FirmwareImage.h"
#include "protocol/Crc16.h"
#include "tools/mkimage/ImageBuilder.h"

namespace {

// A text-family record line: 18 values counting up from nFirst.
std::string TextLine(const char* address, int nFirst, int nValues = 18) {
  std::string line = std::string(address) + ":";
  for (int i = 0; i < nValues; ++i) {
    char value[4];
    std::snprintf(value, sizeof value, " %02X", (nFirst + i) & 0xFF);
    line += value;
  }
  return line + "\n";
}

TEST(TableReader, ReadsRecordsPassingOverCommentsAndBlankLines) {
  std::string lowerCase = "0220:";
  for (int i = 0; i < 18; ++i) lowerCase += "\tab";
  const std::string text =
      "# release 1.2.3\n\n" + TextLine("0200", 0x10) + "   \r\n" + TextLine("0210", 0xF0) + lowerCase + "\r\n";
  const mkimage::TableReadResult read = mkimage::ReadImageTable(text, 18);
  ASSERT_FALSE(read.error) << read.error->line << ": " << read.error->message;
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[0].address, 0x0200);
  EXPECT_EQ(read.records[1].address, 0x0210);
  EXPECT_EQ(read.records[2].address, 0x0220);
  EXPECT_EQ(read.records[1].values.front(), 0xF0);
  EXPECT_EQ(read.records[1].values.back(), 0x01);  // wraps: values are taken as given
  EXPECT_EQ(read.records[2].values, std::vector<std::uint8_t>(18, 0xAB));
}

// A line: its start as given, then the values 01 to 11 (17 of them).
std::string Line(const char* head) {
  std::string line(head);
  line += " 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11\n";
  return line;
}

TEST(TableReader, RefusesFaultsNamingTheLine) {
  struct Case {
    std::string text;
    std::size_t nLine;
    const char* message;  // the start of it
  };
  const Case cases[] = {
      {Line("# top\n0200 00"), 2, "no colon"},
      {Line("200: 00"), 1, "the address is not four hexadecimal digits"},
      {Line("02G0: 00"), 1, "the address is not four hexadecimal digits"},
      {Line("0200: 1G"), 1, "'1G' is not a two-digit"},
      {Line("0200: 123"), 1, "'123' is not a two-digit"},
      {Line("0200:"), 1, "17 values; a record of this family has 18"},
      {TextLine("0200", 0, 130), 1, "130 values"},
      {TextLine("0210", 0) + "\n" + TextLine("0200", 0), 3, "the record is out of order"},
      {TextLine("0200", 0) + TextLine("0200", 0), 2, "the record is out of order"},
      {"# nothing\n\n", 2, "no records"},
      {"", 1, "no records"},
  };
  for (const Case& c : cases) {
    const mkimage::TableReadResult read = mkimage::ReadImageTable(c.text, 18);
    ASSERT_TRUE(read.error) << c.text;
    EXPECT_EQ(read.error->line, c.nLine) << c.text;
    EXPECT_EQ(read.error->message.rfind(c.message, 0), 0u) << read.error->message;
  }
}

// The values after the data are the release's own: they are kept, not
// replaced by a CRC; the text family's checksum comes from the data bytes.
TEST(TableReader, ImageKeepsTheTablesValues) {
  const mkimage::TableReadResult read = mkimage::ReadImageTable(TextLine("0200", 0x40), 18);
  ASSERT_FALSE(read.error);
  const mkimage::BuildResult built = mkimage::BuildTableImage(read.records, IMAGE_KIND_TEXT, "REL");
  ASSERT_EQ(built.error, "");
  ASSERT_EQ(built.image.records.size(), 1u);
  const mkimage::BuiltRecord& record = built.image.records[0];
  EXPECT_EQ(record.address, 0x0200);
  ASSERT_EQ(record.bytes.size(), 16u);
  EXPECT_EQ(record.bytes[15], 0x4F);
  EXPECT_EQ(record.crc, 0x5150);  // 50 51 as given, low byte first
  EXPECT_EQ(built.image.checksum, Crc16Kermit(record.bytes));
}

}  // namespace
