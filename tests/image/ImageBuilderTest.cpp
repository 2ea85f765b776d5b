#include "tools/mkimage/ImageBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/FirmwareImage.h"
#include "protocol/Crc16.h"

namespace {

using mkimage::BuildImage;
using mkimage::BuiltRecord;
using mkimage::SparseMemory;

std::vector<std::uint16_t> Addresses(const std::vector<BuiltRecord>& records) {
  std::vector<std::uint16_t> addresses;
  for (const BuiltRecord& record : records) addresses.push_back(record.address);
  return addresses;
}

TEST(ImageBuilder, BinaryRecordsAreTheAlignedBlocksHoldingData) {
  SparseMemory memory;
  memory.Set(0x0085, 0x12);
  memory.Set(0x0200, 0x34);
  memory.Set(0xFFFF, 0x56);  // the last block of the address space
  const auto result = BuildImage(memory, IMAGE_KIND_BINARY, "B");
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(Addresses(result.image.records), (std::vector<std::uint16_t>{0x0080, 0x0200, 0xFF80}));
  EXPECT_EQ(result.image.checksum, 0);

  const BuiltRecord& first = result.image.records.front();
  std::vector<std::uint8_t> expected(BINARY_RECORD_BYTES, 0xFF);
  expected[5] = 0x12;
  EXPECT_EQ(first.bytes, expected);
  EXPECT_EQ(first.crc, Crc16Kermit(expected));
  EXPECT_EQ(result.image.records.back().bytes.back(), 0x56);
}

TEST(ImageBuilder, TheAlternativeBinaryKindUsesBinaryRecords) {
  SparseMemory memory;
  memory.Set(0x0010, 0x01);
  const auto result = BuildImage(memory, IMAGE_KIND_BINARY_ALT, "B");
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.image.records.size(), 1u);
  EXPECT_EQ(result.image.records[0].address, 0x0000);
  EXPECT_EQ(result.image.records[0].bytes.size(), BINARY_RECORD_BYTES);
}

TEST(ImageBuilder, TextRecordsAreSixteenByteBlocks) {
  SparseMemory memory;
  memory.Set(0x0013, 0xFF);  // given 0xFF bytes still make a record
  memory.Set(0x002F, 0x01);
  const auto result = BuildImage(memory, IMAGE_KIND_TEXT, "T");
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(Addresses(result.image.records), (std::vector<std::uint16_t>{0x0010, 0x0020}));
  EXPECT_EQ(result.image.records[1].bytes.size(), TEXT_RECORD_BYTES);
  EXPECT_EQ(result.image.records[1].bytes[15], 0x01);
}

TEST(ImageBuilder, TextChecksumCoversSixteenBytesPerRecordFromTheFirst) {
  // A whole empty block between the records: the device sums from the first
  // record's address for 16 bytes per record, so the span takes in the empty
  // block and stops short of the last record.
  SparseMemory memory;
  memory.Set(0x0011, 0xA5);
  memory.Set(0x0031, 0x5A);
  const auto result = BuildImage(memory, IMAGE_KIND_TEXT, "T");
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.image.records.size(), 2u);
  std::vector<std::uint8_t> span(32, 0xFF);
  span[1] = 0xA5;
  EXPECT_EQ(result.image.checksum, Crc16Kermit(span));
}

TEST(ImageBuilder, KindMustBeAnImageKind) {
  SparseMemory memory;
  memory.Set(0, 0);
  struct Case {
    std::uint16_t kind;
    bool accepted;
  };
  const Case cases[] = {{0xD721, true},  {0xD723, true},  {0xD724, true},  {0xD722, false},
                        {0xD720, false}, {0xD725, false}, {0x0000, false}, {0xFFFF, false}};
  for (const Case& c : cases) {
    const auto result = BuildImage(memory, c.kind, "N");
    EXPECT_EQ(result.error.empty(), c.accepted) << std::hex << c.kind << ": " << result.error;
  }
}

TEST(ImageBuilder, NameMustBePrintableAscii) {
  SparseMemory memory;
  memory.Set(0, 0);
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"KV-1.2 \"beta\" \\ ?\?=~", true}, {"", false},        {"tab\there", false},   {"line\nbreak", false},
      {std::string("nul\0", 4), false},   {"del\x7F", false}, {"caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    const auto result = BuildImage(memory, IMAGE_KIND_BINARY, c.name);
    EXPECT_EQ(result.error.empty(), c.accepted) << c.name << ": " << result.error;
  }
}

TEST(ImageBuilder, RefusesEmptyMemory) {
  EXPECT_NE(BuildImage(SparseMemory(), IMAGE_KIND_TEXT, "T").error.find("no data"), std::string::npos);
}

}  // namespace
