// The images the build compiles in, checked against their releases.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/FirmwareImage.h"
#include "image/SampleImages.h"
#include "protocol/Crc16.h"
#include "tools/mkimage/IntelHexReader.h"
#include "tools/mkimage/SampleRelease.h"
#include "tools/mkimage/TableReader.h"

// The text sample generated again under a name full of characters to escape.
extern const FirmwareImage g_quotedNameImage;
// A text release delivered as a table (tests/image/text-release.table).
extern const FirmwareImage g_tableImage;

namespace {

using mkimage::SparseMemory;

// The record's data bytes, without its CRC words.
std::vector<std::uint8_t> DataBytes(const ImageRecord& record, std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(record.data[i]));
  return bytes;
}

// Device memory as the image would leave it.
SparseMemory MemoryOf(const FirmwareImage& image) {
  SparseMemory memory;
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    for (std::size_t b = 0; b < image.RecordBytes(); ++b) {
      memory.Set(static_cast<std::uint16_t>(record.address + b), static_cast<std::uint8_t>(record.data[b]));
    }
  }
  return memory;
}

std::uint16_t SpanCrc(const SparseMemory& memory, std::size_t start, std::size_t size) {
  std::vector<std::uint8_t> span;
  for (std::size_t a = start; a < start + size; ++a) span.push_back(memory.At(a));
  return Crc16Kermit(span);
}

void ExpectRecordsWellFormed(const FirmwareImage& image) {
  ASSERT_NE(AcceptImage(image), ImageFamily::Refused);
  std::uint32_t next = 0;  // lowest address the next record may have
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    ASSERT_EQ(record.address % image.RecordBytes(), 0u) << "record " << i;
    ASSERT_GE(record.address, next) << "record " << i;
    next = record.address + static_cast<std::uint32_t>(image.RecordBytes());
    for (std::uint16_t word : record.data) ASSERT_LE(word, 0xFF) << "record " << i;
    const std::uint16_t crc = Crc16Kermit(DataBytes(record, image.RecordBytes()));
    EXPECT_EQ(record.data[image.RecordBytes()], crc & 0xFF) << "record " << i;
    EXPECT_EQ(record.data[image.RecordBytes() + 1], crc >> 8) << "record " << i;
  }
  EXPECT_LE(image.End(), 0xFFFFu);
  if (!image.IsBinary()) {
    EXPECT_EQ(image.checksum, SpanCrc(MemoryOf(image), image.Start(), TEXT_RECORD_BYTES * image.count));
  }
}

SparseMemory ReadTextSampleHex() {
  std::ifstream file(KELVORA_TEXT_SAMPLE_HEX);
  std::ostringstream text;
  text << file.rdbuf();
  const auto result = mkimage::ReadIntelHex(text.str());
  EXPECT_FALSE(result.error) << KELVORA_TEXT_SAMPLE_HEX;
  return result.memory;
}

TEST(EmbeddedImage, RecordsAndChecksumsAreWellFormed) { ExpectRecordsWellFormed(g_image); }

TEST(EmbeddedImage, IsTheSampleReleaseWhenNoneIsConfigured) {
  if (!KELVORA_IMAGE_IS_SAMPLE) GTEST_SKIP() << "the build embeds a configured release";
  EXPECT_EQ(g_image.kind, IMAGE_KIND_BINARY);
  EXPECT_EQ(AcceptImage(g_image), ImageFamily::Binary);
  ASSERT_EQ(g_image.count, 324);
  EXPECT_EQ(g_image.Start(), 0x0000);
  EXPECT_EQ(g_image.Record(323).address, 0xA180);
  EXPECT_EQ(g_image.End(), 0xA1FFu);
  EXPECT_EQ(g_image.BytesToProgram(), 41472u);
  EXPECT_EQ(std::strlen(g_image.name), 9u);
  EXPECT_EQ(g_image.checksum, 0);
  const SparseMemory sample = mkimage::SampleMemory();
  for (std::size_t i = 0; i < g_image.count; ++i) {
    const ImageRecord record = g_image.Record(i);
    ASSERT_EQ(record.address, i * BINARY_RECORD_BYTES);
    for (std::size_t b = 0; b < BINARY_RECORD_BYTES; ++b) ASSERT_EQ(record.data[b], sample.At(record.address + b));
  }
}

TEST(TextSampleImage, HoldsItsHexFileFilledWithErasedBytes) {
  ExpectRecordsWellFormed(g_textSampleImage);
  EXPECT_STREQ(g_textSampleImage.name, "KV-TEXT-SAMPLE");
  EXPECT_EQ(AcceptImage(g_textSampleImage), ImageFamily::Text);
  EXPECT_EQ(g_textSampleImage.count, 25);
  EXPECT_EQ(g_textSampleImage.Start(), 0x0200);
  EXPECT_EQ(g_textSampleImage.End(), 0x038Fu);

  const SparseMemory file = ReadTextSampleHex();
  const SparseMemory image = MemoryOf(g_textSampleImage);
  for (std::size_t a = g_textSampleImage.Start(); a <= g_textSampleImage.End(); ++a) {
    ASSERT_EQ(image.At(a), file.At(a)) << std::hex << a;
  }
  // The sample's unaligned ends and gap really are filled.
  for (std::size_t a : {0x0200u, 0x0202u, 0x02FAu, 0x0304u, 0x0389u, 0x038Fu}) {
    EXPECT_FALSE(file.IsGiven(a)) << std::hex << a;
    EXPECT_EQ(image.At(a), 0xFF) << std::hex << a;
  }
}

TEST(TextSampleImage, ChecksumIsTheCrcOverItsMemorySpan) {
  EXPECT_EQ(g_textSampleImage.checksum, SpanCrc(ReadTextSampleHex(), 0x0200, 25 * TEXT_RECORD_BYTES));
}

// Every value of a table, those after the data included, reaches the
// compiled image unchanged; the checksum is the one given with it.
TEST(TableImage, HoldsEveryValueOfItsTableUnchanged) {
  std::ifstream file(KELVORA_TABLE_FILE);
  std::ostringstream text;
  text << file.rdbuf();
  const mkimage::TableReadResult table = mkimage::ReadImageTable(text.str(), TEXT_RECORD_DATA);
  ASSERT_FALSE(table.error);
  EXPECT_EQ(AcceptImage(g_tableImage), ImageFamily::Text);
  EXPECT_EQ(g_tableImage.checksum, 0x1234);
  ASSERT_EQ(g_tableImage.count, table.records.size());
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const ImageRecord record = g_tableImage.Record(i);
    EXPECT_EQ(record.address, table.records[i].address);
    for (std::size_t v = 0; v < TEXT_RECORD_DATA; ++v) EXPECT_EQ(record.data[v], table.records[i].values[v]) << i;
    // The release's own values: no CRC of the data.
    EXPECT_NE(record.data[16] | (record.data[17] << 8), Crc16Kermit(DataBytes(record, TEXT_RECORD_BYTES))) << i;
  }
}

TEST(QuotedNameImage, KeepsTheNameExactly) {
  EXPECT_STREQ(g_quotedNameImage.name, "Say \"hi\" \\ ?\?= ok");
  EXPECT_EQ(g_quotedNameImage.checksum, g_textSampleImage.checksum);
}

}  // namespace
