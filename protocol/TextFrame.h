// Text-family frames: STX requests from the program, SOH replies from the
// device, both "start, two address characters, text, BCC, ETX". The same
// builder and parser serve both directions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::uint8_t SOH = 0x01;    // starts a reply
inline constexpr std::uint8_t STX = 0x02;    // starts a request
inline constexpr std::uint8_t ETX = 0x03;    // ends either
inline constexpr std::uint8_t ACK = 0x06;    // single-byte answer (brenzel, lumatra)
inline constexpr std::uint8_t NAK = 0x15;    // single-byte answer
inline constexpr char ADDR_WILDCARD = 0x7F;  // as an expected address: any character

// The program's request buffer: a text of up to 122 characters fits with
// STX, address, BCC, ETX and a spare terminator.
inline constexpr int TEXT_FRAME_MAX = 128;
// The longest reply text kept. No reply the program reads comes near it; a
// longer frame is dropped like a bad one, so a noisy line cannot grow memory.
inline constexpr int TEXT_REPLY_MAX = 250;

// Builds start byte, the two characters of addr (none when addr is null),
// text, BCC and ETX into out. Gives the frame length, or 0 when out is too
// small (nothing useful is left in out then).
int BuildTextFrame(std::uint8_t startByte, const char* addr, std::string_view text, std::span<std::uint8_t> out);

// The accumulator of one text frame being received.
struct TextRx {
  int nBcc = 0;     // XOR of address, text and BCC so far
  int nLength = 0;  // bytes in text: the text followed by the BCC
  std::array<char, TEXT_REPLY_MAX + 1> text{};

  // The reply text: everything collected but the BCC.
  std::string_view Text() const { return {text.data(), static_cast<std::size_t>(nLength > 0 ? nLength - 1 : 0)}; }
};

// What one byte did; several bits may be set by one byte.
enum : unsigned {
  RX_BETWEEN = 1u << 0,   // a byte outside any frame that starts none
  RX_STARTED = 1u << 1,   // a start byte opened a frame
  RX_DROPPED = 1u << 2,   // the frame in progress was given up
  RX_COMPLETE = 1u << 3,  // a good frame ended: the accumulator holds it
  RX_ENDED = 1u << 4,     // text: an ETX ended a frame, good check or not
};

// Text parser states, as kept in the receiver's state field.
inline constexpr int TEXT_RX_IDLE = 0;
inline constexpr int TEXT_RX_ADDR1 = 1;
inline constexpr int TEXT_RX_ADDR2 = 2;
inline constexpr int TEXT_RX_TEXT = 3;

// One received byte. nState (0..3, see above) and rx carry the frame between
// calls; startByte is SOH for replies, STX for requests. addr holds the two
// expected address characters (ADDR_WILDCARD matches any); with a null addr
// the frame has no address states and the address characters, if any, come
// out as the first two text characters (a device that takes unaddressed and
// addressed requests tells them apart itself). On RX_COMPLETE, rx.Text() is
// the text; it stays valid until the next start byte.
unsigned TextRxStep(int& nState, TextRx& rx, std::uint8_t startByte, const char* addr, std::uint8_t b);
