#include "ui/console/ConsoleKeys.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr char ESC = '\x1b';
constexpr char CTRL_C = '\x03';
constexpr char DEL = '\x7f';
constexpr char BS = '\b';

bool IsCsiFinal(char c) { return c >= '\x40' && c <= '\x7e'; }

// Length of the escape sequence at the start of bytes (bytes[0] is ESC and
// something follows it). A sequence cut off by the end of the read ends there.
std::size_t SequenceLength(std::string_view bytes) {
  std::size_t i = 1;
  if (bytes[i] == '[') {
    ++i;
    if (i < bytes.size() && bytes[i] == '[') ++i;  // the Linux console's F1 to F5: ESC [ [ A
    while (i < bytes.size() && !IsCsiFinal(bytes[i])) ++i;
    return std::min(i + 1, bytes.size());
  }
  if (bytes[i] == 'O') return std::min<std::size_t>(3, bytes.size());  // ESC O P: F1, ESC O A: arrow
  return 2;                                                            // Alt with a key
}

}  // namespace

std::vector<Key> DecodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == ESC) {
      const std::string_view rest = bytes.substr(i);
      if (rest.size() == 1 || rest[1] == ESC) {
        keys.push_back({KeyCode::Escape});
        ++i;
      } else {
        i += SequenceLength(rest);
      }
      continue;
    }
    if (c == '\r') {
      keys.push_back({KeyCode::Enter});
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      keys.push_back({KeyCode::Enter});
    } else if (c == CTRL_C) {
      keys.push_back({KeyCode::Interrupt});
    } else if (c == DEL || c == BS) {
      keys.push_back({KeyCode::Backspace});
    } else if (c >= ' ' && c < DEL) {
      keys.push_back({KeyCode::Char, c});
    }
    ++i;
  }
  return keys;
}

std::optional<Message> KeyMessage(const Key& key, bool bExitEnabled) {
  switch (key.code) {
    case KeyCode::Enter:
      return Message{WM_KEYDOWN, VK_RETURN, 0};
    case KeyCode::Escape:
      return Message{WM_KEYDOWN, VK_ESCAPE, 0};
    case KeyCode::Char:
      if ((key.ch == 'q' || key.ch == 'Q') && bExitEnabled)
        return Message{WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0};
      return std::nullopt;
    case KeyCode::Interrupt:
    case KeyCode::Backspace:
      return std::nullopt;
  }
  return std::nullopt;
}
