#include "trace/FrameText.h"

namespace {

constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t BIN_REQUEST = 0xFD;
constexpr std::uint8_t BIN_REPLY = 0xFB;
constexpr std::uint8_t BIN_END = 0xFE;
constexpr std::uint8_t BIN_ESCAPE = 0xF8;
constexpr std::uint8_t BIN_ESCAPED[] = {0xF8, 0xFB, 0xFD, 0xFE};  // by escape code
constexpr std::size_t MAX_BINARY_PAYLOAD = 256;

// Text between quotes; bytes outside printable ASCII as \xHH.
void AppendQuoted(CLineBuffer& line, std::span<const std::uint8_t> text) {
  line.Put('"');
  for (const std::uint8_t b : text) {
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      line.Put(static_cast<char>(b));
    } else {
      line.Printf("\\x%02X", b);
    }
  }
  line.Put('"');
}

std::uint8_t XorOf(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (const std::uint8_t b : bytes) x ^= b;
  return x;
}

// STX text BCC ETX (request) or SOH address text BCC ETX (reply). A request
// may carry an address too; it cannot be told from the text, so the request
// shows address and text as one.
void AppendTextFrame(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  const bool bReply = bytes.front() == SOH;
  const std::span<const std::uint8_t> body = bytes.subspan(1, bytes.size() - 3);
  const std::uint8_t bcc = bytes[bytes.size() - 2];
  const bool bGood = bReply ? (XorOf(body) ^ bcc) == 0x80 : (XorOf(body) | 0x80) == bcc;
  if (bReply && body.size() >= 2) {
    line.Append("text reply to ");
    AppendQuoted(line, body.first(2));
    line.Put(' ');
    AppendQuoted(line, body.subspan(2));
  } else {
    line.Append(bReply ? "text reply " : "text request ");
    AppendQuoted(line, body);
  }
  line.Printf(", check byte %02X %s", bcc, bGood ? "good" : "BAD");
}

// Start byte, escaped payload and CRC (low, high), end byte.
void AppendBinaryFrame(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, MAX_BINARY_PAYLOAD + 2> plain{};
  std::size_t n = 0;
  for (std::size_t i = 1; i + 1 < bytes.size() && n < plain.size(); ++i) {
    std::uint8_t b = bytes[i];
    if (b == BIN_ESCAPE) {
      if (i + 2 >= bytes.size() || bytes[i + 1] >= sizeof BIN_ESCAPED) {
        line.Append("binary frame with a bad escape");
        return;
      }
      b = BIN_ESCAPED[bytes[++i]];
    }
    plain[n++] = b;
  }
  line.Append(bytes.front() == BIN_REQUEST ? "binary request" : "binary reply");
  if (n < 2) {
    line.Append(" too short");
    return;
  }
  line.Printf(", %u bytes:", static_cast<unsigned>(n - 2));
  for (std::size_t i = 0; i + 2 < n; ++i) line.Printf(" %02X", plain[i]);
  line.Printf(", CRC %02X%02X", plain[n - 1], plain[n - 2]);
}

const char* ControlName(std::uint8_t b) {
  switch (b) {
    case ACK:
      return "ACK";
    case NAK:
      return "NAK";
    case BIN_END:
      return "end byte";
    default:
      return nullptr;
  }
}

}  // namespace

void AppendHexBytes(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) line.Printf(i == 0 ? "%02X" : " %02X", bytes[i]);
}

bool StartsNewFrame(std::uint8_t first, std::uint8_t byte) {
  const bool bTextStart = byte == SOH || byte == STX;
  const bool bBinaryStart = byte == BIN_REQUEST || byte == BIN_REPLY;
  // Text bytes are 0x20 and above; binary payload escapes its control bytes.
  if (first == SOH || first == STX) return bTextStart;
  if (first == BIN_REQUEST || first == BIN_REPLY) return bBinaryStart;
  return bTextStart || bBinaryStart;
}

bool EndsFrame(std::uint8_t first, std::uint8_t byte, std::size_t nSoFar) {
  if (first == SOH || first == STX) return byte == ETX && nSoFar >= 2;
  if (first == BIN_REQUEST || first == BIN_REPLY) return byte == BIN_END && nSoFar >= 1;
  return false;
}

void AppendFrameMeaning(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint8_t first = bytes.front();
  const std::uint8_t last = bytes.back();
  if ((first == SOH || first == STX) && last == ETX && bytes.size() >= 3) {
    AppendTextFrame(line, bytes);
  } else if ((first == BIN_REQUEST || first == BIN_REPLY) && last == BIN_END && bytes.size() >= 2) {
    AppendBinaryFrame(line, bytes);
  } else if (bytes.size() == 1 && ControlName(first) != nullptr) {
    line.Append(ControlName(first));
  }
}
