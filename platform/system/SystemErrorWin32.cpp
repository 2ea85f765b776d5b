#include <algorithm>

#include "platform/system/SystemError.h"

#include "platform/system/Win32.h"

namespace {

constexpr std::size_t MAX_SYSTEM_TEXT = 512;  // characters

}  // namespace

// Winsock's and the resolver's codes are system error numbers too.
std::string SystemErrorText(int nSystemCode, std::size_t nMax) {
  char* pText = nullptr;
  const DWORD nChars =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(nSystemCode), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<char*>(&pText), 0, nullptr);
  std::string text =
      nChars > 0 && pText != nullptr ? std::string(pText, nChars) : "Error " + std::to_string(nSystemCode);
  if (pText != nullptr) LocalFree(pText);
  // The system ends its texts with a line break; the box adds its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.size() > nMax) text.resize(std::min(nMax, MAX_SYSTEM_TEXT));
  return text;
}
