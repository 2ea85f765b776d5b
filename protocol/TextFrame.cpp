#include "protocol/TextFrame.h"

int BuildTextFrame(std::uint8_t startByte, const char* addr, std::string_view text, std::span<std::uint8_t> out) {
  const std::size_t nNeeded = text.size() + (addr != nullptr ? 5 : 3);
  if (out.size() < nNeeded) return 0;
  std::size_t n = 0;
  std::uint8_t bcc = 0;
  out[n++] = startByte;
  if (addr != nullptr) {
    for (int i = 0; i < 2; ++i) {
      const auto c = static_cast<std::uint8_t>(addr[i]);
      out[n++] = c;
      bcc ^= c;
    }
  }
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    out[n++] = c;
    bcc ^= c;
  }
  out[n++] = static_cast<std::uint8_t>(bcc | 0x80);
  out[n++] = ETX;
  return static_cast<int>(n);
}

namespace {

bool AddressMatches(char expected, std::uint8_t b) {
  return expected == ADDR_WILDCARD || static_cast<std::uint8_t>(expected) == b;
}

unsigned Drop(int& nState, TextRx& rx) {
  nState = TEXT_RX_IDLE;
  rx.nLength = 0;
  return RX_DROPPED;
}

unsigned AddressStep(int& nState, TextRx& rx, char expected, std::uint8_t b) {
  if (!AddressMatches(expected, b)) return Drop(nState, rx);
  rx.nBcc ^= b;
  ++nState;
  return 0;
}

unsigned TextStep(int& nState, TextRx& rx, std::uint8_t b) {
  if (b >= 0x20) {
    if (rx.nLength >= static_cast<int>(rx.text.size())) return Drop(nState, rx);
    rx.nBcc ^= b;
    rx.text[static_cast<std::size_t>(rx.nLength++)] = static_cast<char>(b);
    return 0;
  }
  if (b != ETX) return Drop(nState, rx);  // a stray control byte, a start byte included
  nState = TEXT_RX_IDLE;
  // The text stays readable until the next start byte; its length is reset
  // there.
  return RX_ENDED | (rx.nBcc == 0x80 ? RX_COMPLETE : RX_DROPPED);
}

}  // namespace

unsigned TextRxStep(int& nState, TextRx& rx, std::uint8_t startByte, const char* addr, std::uint8_t b) {
  switch (nState) {
    case TEXT_RX_ADDR1:
      return AddressStep(nState, rx, addr != nullptr ? addr[0] : ADDR_WILDCARD, b);
    case TEXT_RX_ADDR2:
      return AddressStep(nState, rx, addr != nullptr ? addr[1] : ADDR_WILDCARD, b);
    case TEXT_RX_TEXT:
      return TextStep(nState, rx, b);
    default:
      break;
  }
  nState = TEXT_RX_IDLE;
  if (b != startByte) return RX_BETWEEN;
  nState = addr != nullptr ? TEXT_RX_ADDR1 : TEXT_RX_TEXT;
  rx.nBcc = 0;
  rx.nLength = 0;
  return RX_STARTED;
}
