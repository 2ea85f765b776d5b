// The keys of the console, decoded from the bytes a terminal in raw mode
// sends, and what each key means to the update window.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/Message.h"

enum class KeyCode {
  Enter,      // CR or LF; a CR LF pair is one Enter
  Escape,     // a lone ESC byte, not the start of another key's sequence
  Interrupt,  // Ctrl-C: the terminal sends it as a byte while ISIG is off
  Backspace,  // DEL or BS
  Char,       // a printable ASCII character
};

struct Key {
  KeyCode code;
  char ch = 0;  // the character of a Char key

  bool operator==(const Key&) const = default;
};

// Decodes one read's worth of bytes. Sequences of other keys (arrows,
// function keys, Alt with a key) and other control bytes give nothing.
std::vector<Key> DecodeKeys(std::string_view bytes);

// The message a key posts while the update window runs; nothing for a key
// without meaning there. Enter is the window's Enter (Next); Esc goes to the
// session as the window's Esc, whose rules depend on what runs (swallowed
// while idle, Exit while connecting, an abort while programming); q is the
// Exit button and does nothing while Exit is disabled. Ctrl-C posts nothing
// here: it ends the program (CConsoleView::RequestExit).
std::optional<Message> KeyMessage(const Key& key, bool bExitEnabled);
