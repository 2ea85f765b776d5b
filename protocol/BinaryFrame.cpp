#include "protocol/BinaryFrame.h"

#include "protocol/Crc16.h"
#include "protocol/TextFrame.h"

std::uint8_t EscapeCode(std::uint8_t byte) {
  switch (byte) {
    case 0xF8:
      return 0;
    case 0xFB:
      return 1;
    case 0xFD:
      return 2;
    case 0xFE:
      return 3;
    default:
      return 0xFF;
  }
}

namespace {

constexpr std::uint8_t UNESCAPED[4] = {0xF8, 0xFB, 0xFD, 0xFE};

void PutEscaped(std::span<std::uint8_t> out, std::size_t& n, std::uint8_t byte) {
  const std::uint8_t code = EscapeCode(byte);
  if (code == 0xFF) {
    out[n++] = byte;
    return;
  }
  out[n++] = BF_ESCAPE;
  out[n++] = code;
}

}  // namespace

int BuildBinaryFrame(std::uint8_t startByte, const BinaryPacket& packet, std::span<std::uint8_t> out) {
  if (packet.nLength < 0 || packet.nLength > static_cast<int>(packet.data.size())) return 0;
  const auto nLength = static_cast<std::size_t>(packet.nLength);
  if (out.size() < 2 * (nLength + 2) + 2) return 0;  // room for the worst case
  std::size_t n = 0;
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  out[n++] = startByte;
  Crc16Update(lo, hi, startByte);
  for (std::size_t i = 0; i < nLength; ++i) {
    Crc16Update(lo, hi, packet.data[i]);
    PutEscaped(out, n, packet.data[i]);
  }
  PutEscaped(out, n, lo);
  PutEscaped(out, n, hi);
  out[n++] = BF_END;
  return static_cast<int>(n);
}

void PatchDspAvrAddress(BinaryPacket& packet, char cAddr2) {
  if (packet.nLength > 3 && packet.data[3] == '.' && cAddr2 != '?') packet.data[3] = static_cast<std::uint8_t>(cAddr2);
}

namespace {

unsigned Drop(int& nState, BinaryRx& rx) {
  nState = BINARY_RX_IDLE;
  rx.packet.nLength = 0;
  rx.bEscape = false;
  return RX_DROPPED;
}

unsigned Start(int& nState, BinaryRx& rx, std::uint8_t startByte) {
  nState = BINARY_RX_FRAME;
  rx.packet.nLength = 0;
  rx.packet.data.fill(0);
  rx.bEscape = false;
  rx.nCrcLo = 0;
  rx.nCrcHi = 0;
  Crc16Update(rx.nCrcLo, rx.nCrcHi, startByte);
  return RX_STARTED;
}

unsigned End(int& nState, BinaryRx& rx) {
  if (rx.nCrcLo != 0 || rx.nCrcHi != 0) return Drop(nState, rx);
  nState = BINARY_RX_IDLE;
  rx.bEscape = false;
  return RX_COMPLETE;
}

unsigned Take(int& nState, BinaryRx& rx, std::uint8_t b) {
  if (rx.packet.nLength >= RX_MAX_BYTES) return Drop(nState, rx);
  Crc16Update(rx.nCrcLo, rx.nCrcHi, b);
  rx.packet.data[static_cast<std::size_t>(rx.packet.nLength++)] = b;
  return 0;
}

}  // namespace

unsigned BinaryRxStep(int& nState, BinaryRx& rx, std::uint8_t startByte, std::uint8_t b) {
  unsigned result = 0;
  if (nState != BINARY_RX_IDLE) {
    if (b == BF_ESCAPE) {
      rx.bEscape = true;  // a second F8 keeps it armed
      return 0;
    }
    if (rx.bEscape) {
      rx.bEscape = false;
      if (b < 4) return Take(nState, rx, UNESCAPED[b]);
      result = Drop(nState, rx);
    } else if (b == BF_REPLY || b == BF_REQUEST) {
      result = Drop(nState, rx);
    } else if (b == BF_END) {
      return End(nState, rx);
    } else {
      return Take(nState, rx, b);
    }
  }
  // Between frames, or the byte that just ended one.
  return result | (b == startByte ? Start(nState, rx, startByte) : RX_BETWEEN);
}
