// The fixed byte sequences and request packets that the program sends and
// the device model expects.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/BinaryPacket.h"

// A ready-made binary frame of the payload 00 DE 01 (CRC 0x2806, low byte
// first), sent raw at every RTS pulse of either family.
inline constexpr std::array<std::uint8_t, 7> FRAME_PULSE = {0xFD, 0x00, 0xDE, 0x01, 0x06, 0x28, 0xFE};
// brenzel wake-up, sent raw on the device's ACK.
inline constexpr std::array<std::uint8_t, 13> SEQ_BRENZEL_WAKE = {0xFE, 0x06, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE,
                                                                  0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x03};
// lumatra wake-up, sent raw on the device's second ACK.
inline constexpr std::array<std::uint8_t, 3> SEQ_LUMATRA_WAKE = {0x42, 0xC2, 0x03};

inline constexpr std::uint8_t CMD_INFO = 0x02;   // identification
inline constexpr std::uint8_t CMD_HELLO = 0x07;  // greeting and keep-alive
inline constexpr std::uint8_t CMD_BLOCK = 0x0D;  // write a block
inline constexpr std::uint8_t CMD_BLOCK_ADR16 = 0x0E;

// The greeting, also the keep-alive while connected.
inline const BinaryPacket PKT_HELLO{5, {0x24, 0x11, 0x3F, 0x3F, CMD_HELLO}};
// The greeting with the four jsp bytes; the window puts its own bytes into a
// copy of this template when the jsp option is on.
inline const BinaryPacket PKT_HELLO_JSP{9, {0x24, 0x11, 0x3F, 0x3F, CMD_HELLO, 0x7F, 0x20, 0x01, 0x01}};
inline constexpr int PKT_HELLO_JSP_BYTES_AT = 5;
// Asks for the device's identification.
inline const BinaryPacket PKT_INFO{5, {0x24, 0x11, 0x3F, 0x3F, CMD_INFO}};
// The head of every block request; programming appends address and data.
inline const BinaryPacket PKT_BLOCK{5, {0x24, 0x11, 0x3F, 0x2E, CMD_BLOCK}};
