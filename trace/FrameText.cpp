#include "trace/FrameText.h"

#include <array>

#include "protocol/BinaryFrame.h"
#include "protocol/TextFrame.h"

namespace {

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

// The protocol's own receiver over the whole frame: whether it takes the
// frame as good, as the far end would.
bool TextFrameGood(std::span<const std::uint8_t> bytes) {
  int nState = TEXT_RX_IDLE;
  TextRx rx;
  unsigned result = 0;
  for (const std::uint8_t b : bytes) result = TextRxStep(nState, rx, bytes.front(), nullptr, b);
  return (result & RX_COMPLETE) != 0;
}

bool BinaryFrameGood(std::span<const std::uint8_t> bytes) {
  int nState = BINARY_RX_IDLE;
  BinaryRx rx;
  unsigned result = 0;
  for (const std::uint8_t b : bytes) result = BinaryRxStep(nState, rx, bytes.front(), b);
  return (result & RX_COMPLETE) != 0;
}

// STX text BCC ETX (request) or SOH address text BCC ETX (reply). A request
// may carry an address too; it cannot be told from the text, so the request
// shows address and text as one.
void AppendTextFrame(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  const bool bReply = bytes.front() == SOH;
  const std::span<const std::uint8_t> body = bytes.subspan(1, bytes.size() - 3);
  const std::uint8_t bcc = bytes[bytes.size() - 2];
  const bool bGood = TextFrameGood(bytes);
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
  std::array<std::uint8_t, BINARY_FRAME_MAX> plain{};
  std::size_t n = 0;
  for (std::size_t i = 1; i + 1 < bytes.size() && n < plain.size(); ++i) {
    std::uint8_t b = bytes[i];
    if (b == BF_ESCAPE && (i + 2 >= bytes.size() || !UnescapedByte(bytes[++i], b))) {
      line.Append("binary frame with a bad escape");
      return;
    }
    plain[n++] = b;
  }
  line.Append(bytes.front() == BF_REQUEST ? "binary request" : "binary reply");
  if (n < 2) {
    line.Append(" too short");
    return;
  }
  line.Printf(", %u bytes:", static_cast<unsigned>(n - 2));
  for (std::size_t i = 0; i + 2 < n; ++i) line.Printf(" %02X", plain[i]);
  line.Printf(", CRC %02X%02X %s", plain[n - 1], plain[n - 2], BinaryFrameGood(bytes) ? "good" : "BAD");
}

const char* ControlName(std::uint8_t b) {
  switch (b) {
    case ACK:
      return "ACK";
    case NAK:
      return "NAK";
    case BF_END:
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
  const bool bBinaryStart = byte == BF_REQUEST || byte == BF_REPLY;
  // Text bytes are 0x20 and above; binary payload escapes its control bytes.
  if (first == SOH || first == STX) return bTextStart;
  if (first == BF_REQUEST || first == BF_REPLY) return bBinaryStart;
  return bTextStart || bBinaryStart;
}

bool EndsFrame(std::uint8_t first, std::uint8_t byte, std::size_t nSoFar) {
  if (first == SOH || first == STX) return byte == ETX && nSoFar >= 2;
  if (first == BF_REQUEST || first == BF_REPLY) return byte == BF_END && nSoFar >= 1;
  return false;
}

void AppendFrameMeaning(CLineBuffer& line, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::uint8_t first = bytes.front();
  const std::uint8_t last = bytes.back();
  if ((first == SOH || first == STX) && last == ETX && bytes.size() >= 3) {
    AppendTextFrame(line, bytes);
  } else if ((first == BF_REQUEST || first == BF_REPLY) && last == BF_END && bytes.size() >= 2) {
    AppendBinaryFrame(line, bytes);
  } else if (bytes.size() == 1 && ControlName(first) != nullptr) {
    line.Append(ControlName(first));
  }
}
