// The firmware image compiled into the program: a header and its records.
//
// Records lie one after the other in a table of 16-bit words. A record is its
// device address followed by its data words; each data word holds one byte
// value in its low 8 bits. A binary-family record has 130 data words (128
// bytes and their CRC-16, low byte first), a text-family record 18 (16 bytes
// and their CRC-16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::uint16_t IMAGE_KIND_TEXT = 0xD721;
inline constexpr std::uint16_t IMAGE_KIND_BINARY = 0xD723;
inline constexpr std::uint16_t IMAGE_KIND_BINARY_ALT = 0xD724;  // behaves as 0xD723

inline constexpr std::size_t BINARY_RECORD_BYTES = 128;
inline constexpr std::size_t TEXT_RECORD_BYTES = 16;
inline constexpr std::size_t BINARY_RECORD_DATA = 130;  // data words of a record
inline constexpr std::size_t TEXT_RECORD_DATA = 18;
inline constexpr std::uint16_t IMAGE_ADDRESS_LIMIT = 0xFC00;  // a valid image ends below this

// One record as programming reads it.
struct ImageRecord {
  std::uint16_t address;
  std::span<const std::uint16_t> data;
};

struct FirmwareImage {
  const char* name;
  std::uint16_t kind;
  std::uint16_t checksum;        // text family: what the device reports after programming
  std::uint16_t count;           // number of records
  const std::uint16_t* records;  // count records of the family's size

  bool IsBinary() const { return kind == IMAGE_KIND_BINARY || kind == IMAGE_KIND_BINARY_ALT; }
  std::size_t DataWords() const { return IsBinary() ? BINARY_RECORD_DATA : TEXT_RECORD_DATA; }
  std::size_t RecordBytes() const { return IsBinary() ? BINARY_RECORD_BYTES : TEXT_RECORD_BYTES; }
  ImageRecord Record(std::size_t i) const {
    const std::uint16_t* at = records + i * (1 + DataWords());
    return {at[0], {at + 1, DataWords()}};
  }
  // First and last device address the image covers.
  std::uint16_t Start() const { return Record(0).address; }
  std::uint32_t End() const { return Record(count - 1u).address + static_cast<std::uint32_t>(RecordBytes()) - 1; }
  std::uint32_t BytesToProgram() const { return count * static_cast<std::uint32_t>(RecordBytes()); }
};

// How the update window takes an image header.
enum class ImageFamily { Refused, Text, Binary };

// Binary for kind 0xD723 or 0xD724, text for 0xD721, each with records;
// refused for any other kind or no records. The checksum is not looked at.
ImageFamily AcceptImage(const FirmwareImage& image);

// The image of this build's release.
extern const FirmwareImage g_image;
