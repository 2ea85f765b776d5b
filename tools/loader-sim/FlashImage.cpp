// The flash an image leaves behind, and the verdict against it.
#include "tools/loader-sim/Device.h"

namespace loadersim {

std::vector<std::uint8_t> ImageFlash(const FirmwareImage& image) {
  std::vector<std::uint8_t> flash(FLASH_SIZE, FLASH_ERASED);
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    for (std::size_t j = 0; j < image.RecordBytes() && record.address + j < FLASH_SIZE; ++j) {
      flash[record.address + j] = static_cast<std::uint8_t>(record.data[j]);
    }
  }
  return flash;
}

int CompareFlash(const std::vector<std::uint8_t>& flash, const FirmwareImage& image) {
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    for (std::size_t j = 0; j < image.RecordBytes(); ++j) {
      const std::size_t nAddress = record.address + j;
      if (nAddress >= flash.size() || flash[nAddress] != static_cast<std::uint8_t>(record.data[j])) {
        return static_cast<int>(nAddress);
      }
    }
  }
  return -1;
}

}  // namespace loadersim
