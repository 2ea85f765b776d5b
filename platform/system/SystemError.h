// The system's own text for an error number: of a file, a serial device, a
// socket or, where the number is the resolver's, of a name lookup. One
// place for every layer, so that a user sees the same words for the same
// fault wherever it is met.
#pragma once

#include <cstddef>
#include <string>

// At most nMax characters.
std::string SystemErrorText(int nSystemCode, std::size_t nMax = 256);
