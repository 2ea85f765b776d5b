// How the console lays out the window's texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a window text ("\r\n" breaks; a lone "\n" or "\r" counts too)
// without trailing blanks. Empty lines go: the window's texts use them to
// place words in the status box, which means nothing on a console.
std::vector<std::string> TextLines(std::string_view text);

// True when next only moves a counter (or a spinner character at the end) of
// prev's last line on, all other lines being the same.
bool IsProgressStep(const std::vector<std::string>& prev, const std::vector<std::string>& next);

// What a progress bar draws: the bytes to program and the share done.
struct ProgressFigures {
  int nBytes;
  int nPercent;
};

// One line of progress for a terminal: a bar, the percentage, the bytes and,
// once a rate is known (nLeftMs of 0 or more), the time left.
std::string ProgressBarLine(const ProgressFigures& figures, std::int64_t nLeftMs);

// Time left from the time spent so far on nPercent; -1 while unknown.
std::int64_t TimeLeftMs(std::int64_t nSpentMs, int nPercent);
