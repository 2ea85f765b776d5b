#include "ui/console/ConsoleText.h"

#include <cstddef>
#include <cstdio>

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

constexpr int BAR_WIDTH = 30;  // characters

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

std::string ProgressBarLine(const ProgressFigures& figures, std::int64_t nLeftMs) {
  const int nFilled = figures.nPercent * BAR_WIDTH / 100;
  // Appended piece by piece: GCC 12 at -O3 takes a literal + string for an
  // overlapping copy (-Wrestrict).
  std::string line(1, '[');
  line.append(static_cast<std::size_t>(nFilled), '#');
  line.append(static_cast<std::size_t>(BAR_WIDTH - nFilled), '.');
  line += ']';
  char figuresText[96];
  std::snprintf(figuresText, sizeof figuresText, " %3d %% of %d bytes", figures.nPercent, figures.nBytes);
  line += figuresText;
  if (nLeftMs >= 0) {
    const std::int64_t nSeconds = (nLeftMs + 999) / 1000;
    std::snprintf(figuresText, sizeof figuresText, ", %lld:%02lld left", static_cast<long long>(nSeconds / 60),
                  static_cast<long long>(nSeconds % 60));
    line += figuresText;
  }
  return line;
}

std::int64_t TimeLeftMs(std::int64_t nSpentMs, int nPercent) {
  if (nPercent <= 0 || nSpentMs <= 0) return -1;
  return nSpentMs * (100 - nPercent) / nPercent;
}
