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
