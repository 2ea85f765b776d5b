#include "tools/mkimage/SampleRelease.h"

namespace mkimage {

namespace {

constexpr std::uint32_t SAMPLE_SEED = 0x4B56D723;

// xorshift32: small, and the same on every host.
std::uint32_t Next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

SparseMemory SampleMemory() {
  SparseMemory memory;
  std::uint32_t state = SAMPLE_SEED;
  for (std::size_t i = 0; i < SAMPLE_BYTES; ++i) {
    memory.Set(static_cast<std::uint16_t>(SAMPLE_START + i), static_cast<std::uint8_t>(Next(state) >> 24));
  }
  return memory;
}

}  // namespace mkimage
