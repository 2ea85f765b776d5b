#include "image/FirmwareImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AcceptImage, TakesTheThreeKindsWithRecordsOnly) {
  const std::uint16_t word = 0;
  struct Case {
    std::uint16_t kind;
    std::uint16_t count;
    ImageFamily family;
  };
  const Case cases[] = {
      {0xD721, 1, ImageFamily::Text},    {0xD723, 1, ImageFamily::Binary},  {0xD724, 324, ImageFamily::Binary},
      {0xD721, 0, ImageFamily::Refused}, {0xD723, 0, ImageFamily::Refused}, {0xD724, 0, ImageFamily::Refused},
      {0xD722, 1, ImageFamily::Refused}, {0xD720, 1, ImageFamily::Refused}, {0xD725, 1, ImageFamily::Refused},
      {0x0000, 1, ImageFamily::Refused}, {0x21D7, 1, ImageFamily::Refused},  // byte-swapped text kind
  };
  for (const Case& c : cases) {
    const FirmwareImage image{"N", c.kind, 0, c.count, &word};
    EXPECT_EQ(AcceptImage(image), c.family) << std::hex << c.kind << " count " << std::dec << c.count;
  }
}

// A single-record image of the given kind at `address`.
FirmwareImage OneRecord(std::uint16_t kind, std::uint16_t address, std::vector<std::uint16_t>& words) {
  const FirmwareImage shape{"N", kind, 0, 1, nullptr};
  words.assign(1 + shape.DataWords(), 0);
  words[0] = address;
  return {"N", kind, 0, 1, words.data()};
}

TEST(FirmwareImage, EndOfTheLastRecordBelowTheAddressLimit) {
  struct Case {
    std::uint16_t kind;
    std::uint16_t address;
    std::uint32_t end;
    std::uint32_t bytes;
  };
  const Case cases[] = {
      {IMAGE_KIND_BINARY, 0xFB80, 0xFBFF, 128},
      {IMAGE_KIND_BINARY_ALT, 0xFB80, 0xFBFF, 128},
      {IMAGE_KIND_TEXT, 0xFBF0, 0xFBFF, 16},
      // At the top of the address space the end must not wrap to 16 bits.
      {IMAGE_KIND_BINARY, 0xFF80, 0xFFFF, 128},
      {IMAGE_KIND_TEXT, 0xFFF0, 0xFFFF, 16},
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> words;
    const FirmwareImage image = OneRecord(c.kind, c.address, words);
    EXPECT_EQ(image.Start(), c.address);
    EXPECT_EQ(image.End(), c.end) << std::hex << c.kind;
    EXPECT_EQ(image.End() < IMAGE_ADDRESS_LIMIT, c.end == 0xFBFF) << std::hex << c.kind;
    EXPECT_EQ(image.BytesToProgram(), c.bytes);
  }
}

}  // namespace
