// TEMPORARY stand-in; see ProtocolStandIn.h.
#include "tools/loader-sim/ProtocolStandIn.h"

void Crc16Update(std::uint8_t& lo, std::uint8_t& hi, std::uint8_t byte) {
  auto t = static_cast<std::uint8_t>(byte ^ lo);
  t = static_cast<std::uint8_t>(t ^ (t << 4));
  lo = static_cast<std::uint8_t>(hi ^ (t >> 4) ^ static_cast<std::uint8_t>(t << 3));
  hi = static_cast<std::uint8_t>(t ^ (t >> 5));
}

std::uint16_t Crc16Kermit(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  auto lo = static_cast<std::uint8_t>(crc);
  auto hi = static_cast<std::uint8_t>(crc >> 8);
  for (std::uint8_t b : bytes) Crc16Update(lo, hi, b);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

int BuildTextFrame(std::uint8_t startByte, const char* addr, std::string_view text, std::span<std::uint8_t> out) {
  const std::size_t need = text.size() + (addr ? 5 : 3);
  if (out.size() < need) return 0;
  std::size_t n = 0;
  int bcc = 0;
  out[n++] = startByte;
  if (addr) {
    for (int i = 0; i < 2; ++i) {
      out[n++] = static_cast<std::uint8_t>(addr[i]);
      bcc ^= static_cast<std::uint8_t>(addr[i]);
    }
  }
  for (char c : text) {
    out[n++] = static_cast<std::uint8_t>(c);
    bcc ^= static_cast<std::uint8_t>(c);
  }
  out[n++] = static_cast<std::uint8_t>(bcc | 0x80);
  out[n++] = ETX;
  return static_cast<int>(n);
}

unsigned TextRxStep(int& nState, TextRx& rx, std::uint8_t startByte, const char* addr, std::uint8_t b) {
  if (nState == 1 || nState == 2) {
    const char want = addr ? addr[nState - 1] : ADDR_WILDCARD;
    if (want != ADDR_WILDCARD && b != static_cast<std::uint8_t>(want)) {
      nState = 0;
      return RX_DROPPED;
    }
    rx.nBcc ^= b;
    ++nState;
    return 0;
  }
  if (nState == 3) {
    if (b >= 0x20) {
      if (rx.nLength >= TEXT_REPLY_MAX) {
        nState = 0;
        return RX_DROPPED;
      }
      rx.nBcc ^= b;
      rx.text[static_cast<std::size_t>(rx.nLength++)] = static_cast<char>(b);
      return 0;
    }
    nState = 0;
    if (b == ETX) return (rx.nBcc == 0x80 && rx.nLength > 0) ? (RX_COMPLETE | RX_ENDED) : (RX_DROPPED | RX_ENDED);
    return RX_DROPPED;
  }
  nState = 0;
  if (b != startByte) return RX_BETWEEN;
  nState = addr ? 1 : 3;
  rx.nBcc = 0;
  rx.nLength = 0;
  return RX_STARTED;
}

namespace {
std::uint8_t Code(std::uint8_t b) {
  switch (b) {
    case 0xF8: return 0;
    case 0xFB: return 1;
    case 0xFD: return 2;
    case 0xFE: return 3;
    default: return 0xFF;
  }
}
void Put(std::span<std::uint8_t> out, int& n, std::uint8_t b) {
  const std::uint8_t c = Code(b);
  if (c == 0xFF) {
    out[static_cast<std::size_t>(n++)] = b;
  } else {
    out[static_cast<std::size_t>(n++)] = 0xF8;
    out[static_cast<std::size_t>(n++)] = c;
  }
}
}  // namespace

int BuildBinaryFrame(std::uint8_t startByte, const BinaryPacket& packet, std::span<std::uint8_t> out) {
  if (out.size() < static_cast<std::size_t>(2 * packet.nLength + 6)) return 0;
  int n = 0;
  std::uint8_t lo = 0, hi = 0;
  out[static_cast<std::size_t>(n++)] = startByte;
  Crc16Update(lo, hi, startByte);
  for (int i = 0; i < packet.nLength; ++i) {
    Crc16Update(lo, hi, packet.data[static_cast<std::size_t>(i)]);
    Put(out, n, packet.data[static_cast<std::size_t>(i)]);
  }
  Put(out, n, lo);
  Put(out, n, hi);
  out[static_cast<std::size_t>(n++)] = 0xFE;
  return n;
}

unsigned BinaryRxStep(int& nState, BinaryRx& rx, std::uint8_t startByte, std::uint8_t b) {
  unsigned result = 0;
  if (nState != 0) {
    if (b == 0xF8) {
      rx.bEscape = true;
      return 0;
    }
    if (rx.bEscape) {
      rx.bEscape = false;
      static constexpr std::uint8_t kData[] = {0xF8, 0xFB, 0xFD, 0xFE};
      if (b > 3) {
        nState = 0;
        result = RX_DROPPED;
      } else {
        b = kData[b];
        goto data;
      }
    } else if (b == 0xFB || b == 0xFD) {
      nState = 0;
      result = RX_DROPPED;
    } else if (b == 0xFE) {
      nState = 0;
      return (rx.nCrcLo == 0 && rx.nCrcHi == 0) ? RX_COMPLETE : RX_DROPPED;
    } else {
      goto data;
    }
  }
  if (b != startByte) return result | RX_BETWEEN;
  nState = 1;
  rx.packet = BinaryPacket{};
  rx.bEscape = false;
  rx.nCrcLo = rx.nCrcHi = 0;
  Crc16Update(rx.nCrcLo, rx.nCrcHi, b);
  return result | RX_STARTED;
data:
  if (rx.packet.nLength >= BF_MAXLEN) {
    nState = 0;
    return RX_DROPPED;
  }
  Crc16Update(rx.nCrcLo, rx.nCrcHi, b);
  rx.packet.data[static_cast<std::size_t>(rx.packet.nLength++)] = b;
  return 0;
}

std::uint8_t ScrambleKey(std::uint8_t last, int n) {
  const auto mn = static_cast<std::uint8_t>(0x1D * n);
  const auto k = static_cast<std::uint8_t>(n % 2 == 0 ? mn + 0x5A : 0xC3 - mn);
  return static_cast<std::uint8_t>(last ^ k);
}
void ScrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int n) {
  if (n < 2) return;
  const std::uint8_t key = ScrambleKey(src[n - 1], n);
  for (int i = 0; i < n - 1; ++i) {
    const auto x = static_cast<std::uint8_t>(src[i] ^ key);
    const auto off = static_cast<std::uint8_t>(0x1D * i);
    dst[i] = static_cast<std::uint8_t>(i % 2 == 0 ? x + off : x - off);
  }
}
void UnscrambleBlock(const std::uint8_t* src, std::uint8_t* dst, int nOut, std::uint8_t key) {
  for (int i = 0; i < nOut; ++i) {
    const auto off = static_cast<std::uint8_t>(0x1D * i);
    const auto x = static_cast<std::uint8_t>(i % 2 == 0 ? src[i] - off : src[i] + off);
    dst[i] = static_cast<std::uint8_t>(x ^ key);
  }
}
