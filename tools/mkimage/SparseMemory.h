// The 64 KiB device address space as a release fills it: every byte is
// either given by the release or left erased (0xFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkimage {

class SparseMemory {
 public:
  static constexpr std::size_t ADDRESS_SPACE = 0x10000;
  static constexpr std::uint8_t ERASED = 0xFF;

  SparseMemory() : bytes_(ADDRESS_SPACE, ERASED), given_(ADDRESS_SPACE, false) {}

  void Set(std::uint16_t address, std::uint8_t value) {
    if (!given_[address]) ++givenCount_;
    given_[address] = true;
    bytes_[address] = value;
  }
  bool IsGiven(std::size_t address) const { return address < ADDRESS_SPACE && given_[address]; }
  // The byte at `address`, 0xFF where the release gives none.
  std::uint8_t At(std::size_t address) const { return address < ADDRESS_SPACE ? bytes_[address] : ERASED; }
  bool Empty() const { return givenCount_ == 0; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<bool> given_;
  std::size_t givenCount_ = 0;
};

}  // namespace mkimage
