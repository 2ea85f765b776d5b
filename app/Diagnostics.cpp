#include "app/Diagnostics.h"

#include <cstdio>
#include <utility>

#include "ascii/Ascii.h"

namespace {

constexpr std::string_view DEFAULT_NAME = "kelvora-update";
constexpr std::string_view EXE_SUFFIX = ".exe";

std::string& Name() {
  static std::string name(DEFAULT_NAME);
  return name;
}

}  // namespace

std::string ProgramNameFrom(const char* pszArgv0) {
  const std::string_view path = pszArgv0 != nullptr ? pszArgv0 : "";
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  if (name.size() > EXE_SUFFIX.size() && EqualsNoCase(name.substr(name.size() - EXE_SUFFIX.size()), EXE_SUFFIX)) {
    name.remove_suffix(EXE_SUFFIX.size());
  }
  return std::string(name.empty() ? DEFAULT_NAME : name);
}

void SetProgramName(std::string name) { Name() = std::move(name); }

const std::string& ProgramName() { return Name(); }

void Diagnose(std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", Name().c_str(), static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::string VisibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char hex[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    const bool bAfterAscii = i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80;
    if (u == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\u%04X", next);
      shown += hex;
      ++i;
    } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F && bAfterAscii)) {
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    } else {
      shown += static_cast<char>(u);
    }
  }
  return shown;
}
