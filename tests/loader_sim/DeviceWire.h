// The program's side of the line for the device tests: builds requests with
// the shared frame code and reads the device's replies back.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "image/FirmwareImage.h"
#include "protocol/BinaryFrame.h"
#include "protocol/Crc16.h"
#include "protocol/Packets.h"
#include "protocol/Scramble.h"
#include "protocol/TextFrame.h"
#include "tools/loader-sim/Device.h"

namespace loadersim::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes TextRequest(std::string_view text, const char* addr = "AA") {
  Bytes frame(text.size() + 8);
  frame.resize(static_cast<std::size_t>(BuildTextFrame(STX, addr, text, frame)));
  return frame;
}

inline BinaryPacket Packet(std::initializer_list<std::uint8_t> bytes) {
  BinaryPacket packet;
  for (std::uint8_t b : bytes) packet.data[static_cast<std::size_t>(packet.nLength++)] = b;
  return packet;
}

inline Bytes BinaryRequest(const BinaryPacket& packet) {
  Bytes frame(BINARY_FRAME_MAX);
  frame.resize(static_cast<std::size_t>(BuildBinaryFrame(BF_REQUEST, packet, frame)));
  return frame;
}

// Sends a request at nAtMs and gives what the device sent by nAtMs + nWithinMs.
inline Bytes Ask(CLoaderDevice& device, std::int64_t nAtMs, const Bytes& request, std::int64_t nWithinMs = 100) {
  device.Receive(nAtMs, request.data(), request.size());
  Bytes out;
  device.Transmit(nAtMs + nWithinMs, out);
  return out;
}

inline std::vector<std::string> TextReplies(const Bytes& bytes, const char* addr = "AA") {
  std::vector<std::string> replies;
  int nState = 0;
  TextRx rx;
  for (std::uint8_t b : bytes) {
    if ((TextRxStep(nState, rx, SOH, addr, b) & RX_COMPLETE) != 0) replies.emplace_back(rx.Text());
  }
  return replies;
}

// Reply payloads without their CRC.
inline std::vector<Bytes> BinaryReplies(const Bytes& bytes) {
  std::vector<Bytes> replies;
  int nState = 0;
  BinaryRx rx;
  for (std::uint8_t b : bytes) {
    if ((BinaryRxStep(nState, rx, BF_REPLY, b) & RX_COMPLETE) != 0) {
      replies.emplace_back(rx.packet.data.begin(), rx.packet.data.begin() + rx.packet.nLength - 2);
    }
  }
  return replies;
}

// The 16 bytes and their CRC as a text record ".10AAAA00...".
inline std::string TextRecord(std::uint16_t nAddress, const std::uint8_t* pBytes, int nCrcDelta = 0) {
  const auto nCrc = static_cast<std::uint16_t>(Crc16Kermit({pBytes, TEXT_RECORD_BYTES}) + nCrcDelta);
  char text[64];
  int n = std::snprintf(text, sizeof text, ".10%04X00", static_cast<unsigned>(nAddress));
  for (std::size_t i = 0; i < TEXT_RECORD_BYTES; ++i) n += std::snprintf(text + n, sizeof text - n, "%02X", pBytes[i]);
  std::snprintf(text + n, sizeof text - n, "%02X%02X", nCrc & 0xFF, nCrc >> 8);
  return text;
}

// The block request for a binary record, as programming builds it.
inline BinaryPacket BlockRequest(const ImageRecord& record, bool bAdr16, bool bScrambled, std::uint8_t nMark = '.') {
  BinaryPacket packet =
      Packet({0x24, 0x11, 0x3F, bScrambled ? std::uint8_t{'?'} : nMark, bAdr16 ? CMD_BLOCK_ADR16 : CMD_BLOCK});
  auto push = [&packet](std::uint8_t b) { packet.data[static_cast<std::size_t>(packet.nLength++)] = b; };
  if (bAdr16) push(static_cast<std::uint8_t>(record.address >> 15));
  push(static_cast<std::uint8_t>(record.address >> 7));
  std::array<std::uint8_t, BINARY_RECORD_DATA> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(record.data[i]);
  std::array<std::uint8_t, BINARY_RECORD_DATA - 1> scrambled{};
  if (bScrambled) ScrambleBlock(values.data(), scrambled.data(), static_cast<int>(values.size()));
  const std::uint8_t* pFrom = bScrambled ? scrambled.data() : values.data();
  const std::size_t n = bScrambled ? BINARY_RECORD_BYTES : values.size();
  for (std::size_t i = 0; i < n; ++i) push(pFrom[i]);
  return packet;
}

}  // namespace loadersim::test
