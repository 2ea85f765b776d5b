// Reading the keys of the console: the terminal's bytes on Linux, the
// console's key events (turned into the same bytes) on Windows.
#pragma once

#include <cstddef>

enum class InputReady {
  Keys,    // key input can be read at the key descriptor
  Signal,  // the end request's descriptor is readable
  Failed,  // the wait cannot be made
};

// Blocks until one of the two is readable; nSignalFd may be -1.
InputReady WaitForInput(int nKeyFd, int nSignalFd);

// Reads the key bytes waiting at nKeyFd without blocking: the count, 0 when
// nothing is there now, -1 at the end of input.
int ReadKeyBytes(int nKeyFd, char* pBuffer, std::size_t nSize);
