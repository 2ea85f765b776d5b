// Readable text for the bytes of one frame of either device family, for the
// byte trace: what kind of frame it is, what it carries and whether its check
// holds. The verdict comes from the protocol's own receivers, so the trace
// calls a frame BAD exactly when the far end would drop it; the session
// relies on none of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "trace/LineBuffer.h"

// Appends the bytes in hexadecimal, separated by blanks.
void AppendHexBytes(CLineBuffer& line, std::span<const std::uint8_t> bytes);

// Appends what the bytes are: a text request or reply with its address,
// text and check byte, a binary request or reply with its payload and CRC
// bytes after the escapes are undone, each with "good" or "BAD" for its
// check; a single control byte by name; nothing for bytes that form none of
// these.
void AppendFrameMeaning(CLineBuffer& line, std::span<const std::uint8_t> bytes);

// True when byte, following bytes that began with first, starts a frame of
// its own: a start byte that cannot stand inside what came before.
bool StartsNewFrame(std::uint8_t first, std::uint8_t byte);

// True when byte ends a frame that began with first (ETX after a text frame's
// check byte, the end byte of a binary frame).
bool EndsFrame(std::uint8_t first, std::uint8_t byte, std::size_t nSoFar);
