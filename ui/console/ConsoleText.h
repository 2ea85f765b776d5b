// How the console lays out the window's texts.
#pragma once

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
