// The sample release built in when no release is configured: binary family,
// 324 records from 0x0000 (41472 bytes) of fixed pseudo-random bytes, so that
// every build embeds the same image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/FirmwareImage.h"
#include "tools/mkimage/SparseMemory.h"

namespace mkimage {

inline constexpr std::string_view SAMPLE_NAME = "KV-SAMPLE";
inline constexpr std::uint16_t SAMPLE_KIND = IMAGE_KIND_BINARY;
inline constexpr std::uint16_t SAMPLE_START = 0x0000;
inline constexpr std::size_t SAMPLE_BYTES = 324 * BINARY_RECORD_BYTES;

SparseMemory SampleMemory();

}  // namespace mkimage
