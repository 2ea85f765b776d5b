#include "ui/console/ConsoleText.h"

#include <cstddef>

namespace {

// A line with every run of digits as one '#'.
std::string Shape(std::string_view line) {
  std::string shape;
  bool bInNumber = false;
  for (const char c : line) {
    const bool bDigit = c >= '0' && c <= '9';
    if (!bDigit) {
      shape += c;
    } else if (!bInNumber) {
      shape += '#';
    }
    bInNumber = bDigit;
  }
  return shape;
}

}  // namespace

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const std::size_t last = line.find_last_not_of(" \t");
    if (last != std::string_view::npos) lines.emplace_back(line.substr(0, last + 1));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

bool IsProgressStep(const std::vector<std::string>& prev, const std::vector<std::string>& next) {
  if (prev.empty() || prev.size() != next.size() || prev == next) return false;
  for (std::size_t i = 0; i + 1 < prev.size(); ++i) {
    if (prev[i] != next[i]) return false;
  }
  const std::string a = Shape(prev.back());
  const std::string b = Shape(next.back());
  if (a == b) return true;
  return a.size() == b.size() && a.size() > 1 && a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
}
