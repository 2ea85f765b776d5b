#include "app/VersionText.h"

#include <cstdio>

#ifndef KELVORA_VERSION
#define KELVORA_VERSION "unknown"
#endif

namespace {

#if defined(__clang__)
constexpr const char* COMPILER = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* COMPILER = "GCC " __VERSION__;
#else
constexpr const char* COMPILER = "unknown";
#endif

const char* FamilyText(ImageFamily family) {
  switch (family) {
    case ImageFamily::Text:
      return "text family";
    case ImageFamily::Binary:
      return "binary family";
    case ImageFamily::Refused:
      break;
  }
  return "refused: not a kind this program sends";
}

}  // namespace

const char* ProgramVersion() { return KELVORA_VERSION; }

std::string VersionText(const FirmwareImage& image) {
  const ImageFamily family = AcceptImage(image);
  char figures[160];
  std::snprintf(figures, sizeof figures, ": kind 0x%04X (%s), %u records, %u bytes", static_cast<unsigned>(image.kind),
                FamilyText(family), static_cast<unsigned>(image.count), static_cast<unsigned>(image.BytesToProgram()));
  std::string text = "kelvora-update " KELVORA_VERSION "\nrelease ";
  text += image.name;
  text += figures;
  // Only the text family's loader reports a checksum to compare with.
  if (family == ImageFamily::Text) {
    char checksum[32];
    std::snprintf(checksum, sizeof checksum, ", checksum 0x%04X", static_cast<unsigned>(image.checksum));
    text += checksum;
  }
  text += "\ncompiler: ";
  text += COMPILER;
  text += '\n';
  return text;
}
