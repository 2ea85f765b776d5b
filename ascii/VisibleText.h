// Text from outside (a device's strings, a file or address a user named, a
// program's name) made safe to show on a terminal or in a box: every
// control character becomes visible as \xHH, so that an escape sequence in
// it cannot act on the terminal and the reader sees what was there. Control
// characters are C0 (0x00 to 0x1F), DEL (0x7F) and C1, both as a UTF-8
// pair (C2 80 to C2 9F) and as a single byte 0x80 to 0x9F outside a
// character (0x9B alone introduces a sequence on many terminals). A C1
// pair is shown as its code point, \x9b. A backslash stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "ascii/Ascii.h"

namespace ascii_detail {

// Whether byte i of text continues a UTF-8 character begun before it.
constexpr bool ContinuesCharacter(std::string_view text, std::size_t i) {
  // Walk back over at most three continuation bytes to the lead byte.
  std::size_t n = 0;
  while (n < 3 && n < i && (static_cast<unsigned char>(text[i - n - 1]) & 0xC0) == 0x80) ++n;
  if (n >= i) return false;
  const auto lead = static_cast<unsigned char>(text[i - n - 1]);
  const std::size_t nLength = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC3 ? 2 : 0;
  return n + 1 < nLength;
}

inline void AppendHex(std::string& out, unsigned nByte) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  out += "\\x";
  out += DIGITS[(nByte >> 4) & 0xF];
  out += DIGITS[nByte & 0xF];
}

}  // namespace ascii_detail

inline std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const bool bC1Pair = u == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (bC1Pair) {
      ascii_detail::AppendHex(out, static_cast<unsigned char>(text[++i]));
    } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F && !ascii_detail::ContinuesCharacter(text, i))) {
      ascii_detail::AppendHex(out, u);
    } else {
      out += text[i];
    }
  }
  return out;
}

// The same, trimmed of the blanks around it first (a sysfs file's line
// feed, say): for a device's or a process's own strings.
inline std::string PrintableText(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsAsciiSpace(text[first])) ++first;
  std::size_t end = text.size();
  while (end > first && IsAsciiSpace(text[end - 1])) --end;
  return VisibleText(text.substr(first, end - first));
}
