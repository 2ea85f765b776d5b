// Binary-family frames: FD requests from the program, FB replies from the
// device, both "start, escaped payload, escaped CRC-16 low and high, FE".
// The same builder and parser serve both directions.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/BinaryPacket.h"

inline constexpr std::uint8_t BF_REQUEST = 0xFD;  // starts a request
inline constexpr std::uint8_t BF_REPLY = 0xFB;    // starts a reply
inline constexpr std::uint8_t BF_END = 0xFE;      // ends either
inline constexpr std::uint8_t BF_ESCAPE = 0xF8;   // the next byte is an escape code

// Unescaped bytes, CRC included, taken from one frame; one more drops it.
inline constexpr int RX_MAX_BYTES = 250;
// Room for the frame of any packet: every byte escaped, start and end.
inline constexpr int BINARY_FRAME_MAX = 2 * (256 + 2) + 2;

// The escape code (0..3) of a control byte, 0xFF for a byte that goes plain.
std::uint8_t EscapeCode(std::uint8_t byte);
// The control byte that an escape code stands for; false for a code above 3.
bool UnescapedByte(std::uint8_t code, std::uint8_t& byte);

// Builds the frame of packet behind startByte into out. Gives the frame
// length, or 0 when out is too small or the packet's length is out of range.
int BuildBinaryFrame(std::uint8_t startByte, const BinaryPacket& packet, std::span<std::uint8_t> out);

// dspavr: a request whose byte 3 is '.' carries the second address character
// there instead, unless that is '?'.
void PatchDspAvrAddress(BinaryPacket& packet, char cAddr2);

// The accumulator of one binary frame being received.
struct BinaryRx {
  BinaryPacket packet;  // unescaped bytes, CRC included; zero past nLength
  std::uint8_t nCrcLo = 0;
  std::uint8_t nCrcHi = 0;
  bool bEscape = false;
};

// Binary parser states, as kept in the receiver's state field.
inline constexpr int BINARY_RX_IDLE = 0;
inline constexpr int BINARY_RX_FRAME = 1;

// One received byte. nState (0 or 1) and rx carry the frame between calls;
// startByte is BF_REPLY for replies, BF_REQUEST for requests (either start
// byte inside a frame drops it). Gives the RX_ bits of protocol/TextFrame.h
// (RX_ENDED is not used). On RX_COMPLETE, rx.packet holds the frame's bytes
// with the two CRC bytes last; take a copy before the next byte.
unsigned BinaryRxStep(int& nState, BinaryRx& rx, std::uint8_t startByte, std::uint8_t b);
