// The terminal in the raw mode the console reads single keys in, put back
// however the program ends: by its owner, at exit, or by a signal that ends
// the process (ExitSignals.h calls RestoreTerminalFromSignal).
#pragma once

class CRawTerminal {
 public:
  CRawTerminal() = default;
  CRawTerminal(const CRawTerminal&) = delete;
  CRawTerminal& operator=(const CRawTerminal&) = delete;
  ~CRawTerminal() { Leave(); }

  // Switches fd into raw mode; false when fd is no terminal or another
  // CRawTerminal holds a terminal already (there is one saved state).
  bool Enter(int fd);
  void Leave();
  bool Active() const { return m_fd >= 0; }

  // Throws away keys typed ahead, so that a question is not answered by a
  // key meant for something else.
  void DropTypeahead() const;

 private:
  int m_fd = -1;
};

// Puts a terminal in raw mode back as it was; safe in a signal handler.
void RestoreTerminalFromSignal();
