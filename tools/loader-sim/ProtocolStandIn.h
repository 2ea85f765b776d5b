// TEMPORARY: the frame functions the device uses, under the names the shared
// protocol code will give them. Removed when that code is merged.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/BinaryPacket.h"

inline constexpr int BP_REQ_CMD = 4;
inline constexpr int BP_REP_CMD = 2;
inline constexpr int BP_REP_STATUS = 3;

inline constexpr std::uint8_t SOH = 0x01;
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr char ADDR_WILDCARD = 0x7F;
inline constexpr int TEXT_REPLY_MAX = 250;
inline constexpr int BF_MAXLEN = 250;
inline constexpr std::uint8_t BF_REQUEST = 0xFD;
inline constexpr std::uint8_t BF_REPLY = 0xFB;
inline constexpr std::uint8_t BF_END = 0xFE;
inline constexpr std::uint8_t BF_ESCAPE = 0xF8;
inline constexpr int BINARY_FRAME_MAX = 2 * (256 + 2) + 2;

inline constexpr std::array<std::uint8_t, 7> FRAME_PULSE = {0xFD, 0x00, 0xDE, 0x01, 0x06, 0x28, 0xFE};
inline constexpr std::array<std::uint8_t, 13> SEQ_BRENZEL_WAKE = {0xFE, 0x06, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE,
                                                                  0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x03};
inline constexpr std::array<std::uint8_t, 3> SEQ_LUMATRA_WAKE = {0x42, 0xC2, 0x03};
inline constexpr std::uint8_t CMD_INFO = 0x02;
inline constexpr std::uint8_t CMD_HELLO = 0x07;
inline constexpr std::uint8_t CMD_BLOCK = 0x0D;
inline constexpr std::uint8_t CMD_BLOCK_ADR16 = 0x0E;

void Crc16Update(std::uint8_t& lo, std::uint8_t& hi, std::uint8_t byte);
std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

int BuildTextFrame(std::uint8_t startByte, const char* addr, std::string_view text, std::span<std::uint8_t> out);
struct TextRx {
  int nBcc = 0;
  int nLength = 0;
  std::array<char, TEXT_REPLY_MAX + 1> text{};
  std::string_view Text() const { return {text.data(), static_cast<std::size_t>(nLength > 0 ? nLength - 1 : 0)}; }
};
enum : unsigned {
  RX_BETWEEN = 1u << 0,
  RX_STARTED = 1u << 1,
  RX_DROPPED = 1u << 2,
  RX_COMPLETE = 1u << 3,
  RX_ENDED = 1u << 4,
};
unsigned TextRxStep(int& nState, TextRx& rx, std::uint8_t startByte, const char* addr, std::uint8_t b);

int BuildBinaryFrame(std::uint8_t startByte, const BinaryPacket& packet, std::span<std::uint8_t> out);
struct BinaryRx {
  BinaryPacket packet;
  std::uint8_t nCrcLo = 0;
  std::uint8_t nCrcHi = 0;
  bool bEscape = false;
};
unsigned BinaryRxStep(int& nState, BinaryRx& rx, std::uint8_t startByte, std::uint8_t b);

std::uint8_t ScrambleKey(std::uint8_t last, int n);
void ScrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int n);
void UnscrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int nOut, std::uint8_t key);
