// One line of text built in place, without allocation; what does not fit is
// cut off.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

class CLineBuffer {
 public:
  void Clear() { m_nLength = 0; }
  std::string_view View() const { return {m_text.data(), m_nLength}; }

  void Append(std::string_view text) {
    for (const char c : text) Put(c);
  }
  void Put(char c) {
    if (m_nLength < m_text.size()) m_text[m_nLength++] = c;
  }
  [[gnu::format(printf, 2, 3)]] void Printf(const char* pszFormat, ...) {
    std::array<char, 128> piece{};
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(piece.data(), piece.size(), pszFormat, args);
    va_end(args);
    Append(piece.data());
  }

 private:
  std::array<char, 4096> m_text{};
  std::size_t m_nLength = 0;
};
