// Writes a built image as C++ source: a const word table and the
// `const FirmwareImage` that points at it (see image/FirmwareImage.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/mkimage/ImageBuilder.h"

namespace mkimage {

// Why `symbol` cannot name the image variable, or nothing.
std::optional<std::string> CheckSymbol(std::string_view symbol);

// `name` as a C++ string literal, quotes included.
std::string QuoteName(std::string_view name);

// `origin` says where the release came from; it goes into a comment.
std::string WriteImageSource(const BuiltImage& image, std::string_view symbol, std::string_view origin);

}  // namespace mkimage
