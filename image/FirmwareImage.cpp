#include "image/FirmwareImage.h"

ImageFamily AcceptImage(const FirmwareImage& image) {
  if (image.count == 0) return ImageFamily::Refused;
  if (image.kind == IMAGE_KIND_BINARY || image.kind == IMAGE_KIND_BINARY_ALT) return ImageFamily::Binary;
  if (image.kind == IMAGE_KIND_TEXT) return ImageFamily::Text;
  return ImageFamily::Refused;
}
