// The text-family loader: addressed STX requests in, SOH replies out.
#include <cstdio>

#include "tools/loader-sim/Device.h"

namespace loadersim {

namespace {

// Reply texts carry their answer code in characters 2 and 3; the first two
// are ours to choose.
constexpr std::string_view REPLY_ACK = "0006";
constexpr std::string_view REPLY_NAK = "0015";
constexpr std::string_view REPLY_GREETING = "00LD";
// A version answer without a date: the program asks again.
constexpr std::string_view REPLY_NO_VERSION = "000000";

constexpr std::size_t RECORD_VALUES = TEXT_RECORD_DATA;  // 16 bytes and their CRC
constexpr std::size_t RECORD_TEXT = 1 + 2 + 4 + 2 + 2 * RECORD_VALUES;

// n hexadecimal digits of text at nAt; false if any is missing or not hex.
bool ReadHex(std::string_view text, std::size_t nAt, std::size_t n, unsigned& value) {
  if (nAt + n > text.size()) return false;
  value = 0;
  for (std::size_t i = nAt; i < nAt + n; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  return true;
}

// The date part of a version text: what follows "F<digit>", or all of it.
std::string_view VersionDate(std::string_view version) {
  return version.size() >= 2 && version[0] == 'F' ? version.substr(2) : version;
}

}  // namespace

// nLostByte: that byte of the frame is lost on the line (the speed still
// changes after the last byte the device sent).
void CLoaderDevice::ReplyText(std::int64_t nAtUs, std::string_view text, int nBaudAfter, int nLostByte) {
  std::array<std::uint8_t, TEXT_REPLY_MAX + 8> frame{};
  int n = BuildTextFrame(SOH, m_addr, text, frame);
  if (nLostByte >= 0 && nLostByte < n) {
    std::copy(frame.begin() + nLostByte + 1, frame.begin() + n, frame.begin() + nLostByte);
    --n;
  }
  if (n > 0) Answer(nAtUs, frame.data(), n, nBaudAfter);
}

void CLoaderDevice::BrenzelByte(std::int64_t nAtUs, std::uint8_t b) {
  if (b == SEQ_BRENZEL_WAKE[m_nSeqMatched]) {
    ++m_nSeqMatched;
  } else {
    m_nSeqMatched = b == SEQ_BRENZEL_WAKE[0] ? 1 : 0;
  }
  if (m_nSeqMatched < SEQ_BRENZEL_WAKE.size()) return;
  // A repeated sequence is answered again: the program waits for the 0xFE.
  m_nSeqMatched = 0;
  m_wake = Wake::Awake;
  m_nLastFrameUs = nAtUs;
  const std::uint8_t awake = 0xFE;
  if (m_nWakeRepliesLost < m_options.nLostWakeReplies) {
    ++m_nWakeRepliesLost;
    return;
  }
  Answer(nAtUs, &awake, 1);
}

void CLoaderDevice::TextByte(std::int64_t nAtUs, std::uint8_t b) {
  // Unaddressed frames ("!BB") and frames for other devices fail the address.
  unsigned nBits = TextRxStep(m_nRxState, m_textRx, STX, m_addr, b);
  // A request cut short must not cost the next one: its STX starts afresh.
  if ((nBits & RX_DROPPED) != 0 && b == STX) nBits = TextRxStep(m_nRxState, m_textRx, STX, m_addr, b);
  if ((nBits & RX_COMPLETE) != 0 && FrameArrived(nAtUs)) OnTextRequest(nAtUs, m_textRx.Text());
}

// A lone NAK in place of the answer, while fewer than nWanted were given.
bool CLoaderDevice::LoneNak(std::int64_t nAtUs, int& nGiven, int nWanted) {
  if (nGiven >= nWanted) return false;
  ++nGiven;
  Answer(nAtUs, &NAK, 1);
  return true;
}

// "L": the greeting, or once the version was answered, the reserved range.
void CLoaderDevice::OnGreeting(std::int64_t nAtUs) {
  if (!m_bVersionAnswered || m_options.bGreetingIsRange) {
    if (LoneNak(nAtUs, m_nGreetingNaks, m_options.nNakGreetings)) return;
  }
  if (!m_bVersionAnswered && !m_options.bGreetingIsRange) {
    LateOnce(m_lateLeft.nGreetingMs);
    m_bHandshakeAnswer = true;
    return ReplyText(nAtUs, REPLY_GREETING);
  }
  LateOnce(m_lateLeft.nRangeMs);
  m_bHandshakeAnswer = true;
  if (!m_options.strRangeReply.empty()) return ReplyText(nAtUs, m_options.strRangeReply);
  char range[16];
  std::snprintf(range, sizeof range, "00%04X%04X", static_cast<unsigned>(m_options.nReservedLo),
                static_cast<unsigned>(m_options.nReservedHi));
  ReplyText(nAtUs, range);
}

void CLoaderDevice::OnVersionRequest(std::int64_t nAtUs, std::string_view text) {
  if (LoneNak(nAtUs, m_nVersionNaks, m_options.nNakVersions)) return;
  if (m_nVersionsIgnored < m_options.nIgnoredVersions) {
    ++m_nVersionsIgnored;
    return;
  }
  if (m_nVersionsRefused < m_options.nRefusedVersions) {
    ++m_nVersionsRefused;
    return ReplyText(nAtUs, REPLY_NO_VERSION);
  }
  m_bVersionAnswered = true;
  std::string version(text == "v1" ? std::string_view(m_options.strVersion) : VersionDate(m_options.strVersion));
  if (m_options.bVersionCounter) {
    // Characters that no request reads: they differ from one answer to the next.
    char counter[4];
    std::snprintf(counter, sizeof counter, "%02d", m_nVersionAnswers % 100);
    version += counter;
  }
  ++m_nVersionAnswers;
  LateOnce(m_lateLeft.nVersionMs);
  m_bHandshakeAnswer = true;
  ReplyText(nAtUs, version);
}

void CLoaderDevice::OnTextRequest(std::int64_t nAtUs, std::string_view text) {
  if (text == "L") return OnGreeting(nAtUs);
  if (text == "v1" || text == "v") return OnVersionRequest(nAtUs, text);
  if (text.size() == 2 && text[0] == 'N' && text[1] >= '0' && text[1] <= '9') {
    // The acknowledgement still goes out at the old speed.
    LateOnce(m_lateLeft.nSpeedMs);
    return ReplyText(nAtUs, REPLY_ACK, SpeedForDigit(text[1] - '0'), m_options.faults.nSpeedAckLostByte);
  }
  if (text == "Q") {
    m_bLeft = true;
    return;
  }
  if (!text.empty() && text[0] == ':') return OnControlRecord(nAtUs, text);
  if (!text.empty() && text[0] == '.') return OnTextRecord(nAtUs, text);
}

// ":LLAAAATT" and LL data bytes: end (01), finish (33), control (05) and
// checksum (21) records.
void CLoaderDevice::OnControlRecord(std::int64_t nAtUs, std::string_view text) {
  unsigned nCount = 0;
  unsigned nAddress = 0;
  unsigned nType = 0;
  if (!ReadHex(text, 1, 2, nCount) || !ReadHex(text, 3, 4, nAddress) || !ReadHex(text, 7, 2, nType)) return;
  unsigned nData = 0;
  const bool bData = nCount == 2 && text.size() == 13 && ReadHex(text, 9, 4, nData);
  if (nType == 0x01 && m_options.faults.bHangUpAtEnd) {
    m_bHungUp = true;
    return;
  }
  if (nType == 0x01 || nType == 0x33) return ReplyText(nAtUs, REPLY_ACK);
  if (nType == 0x05 && bData) {
    if (nData == 0x0000) LateOnce(m_lateLeft.nClassMs);
    if (nData == 0x0000) return ReplyText(nAtUs, "00" + m_options.strTextClass);
    if (nData != 0x0702) return ReplyText(nAtUs, REPLY_ACK);
    if (!m_options.strAnswer0702.empty()) ReplyText(nAtUs, "00" + m_options.strAnswer0702);
    return;
  }
  if (nType == 0x21 && bData && m_options.bChecksumAnswer) {
    // The CRC-16 of the flash over the asked range, as the image's checksum is made.
    const std::size_t nEnd = std::min<std::size_t>(nAddress + std::size_t{nData}, FLASH_SIZE);
    const std::uint16_t nCrc = Crc16Kermit(std::span<const std::uint8_t>(m_flash.data() + nAddress, nEnd - nAddress));
    char reply[8];
    std::snprintf(reply, sizeof reply, "00%04X", static_cast<unsigned>(nCrc));
    return ReplyText(nAtUs, reply);
  }
}

// ".10AAAA00" and 18 values: 16 bytes and their CRC-16, low byte first.
void CLoaderDevice::OnTextRecord(std::int64_t nAtUs, std::string_view text) {
  unsigned nAddress = 0;
  std::array<std::uint8_t, RECORD_VALUES> values{};
  if (text.size() != RECORD_TEXT || text.substr(1, 2) != "10" || text.substr(7, 2) != "00") return;
  if (!ReadHex(text, 3, 4, nAddress)) return;
  for (std::size_t i = 0; i < RECORD_VALUES; ++i) {
    unsigned nValue = 0;
    if (!ReadHex(text, 9 + 2 * i, 2, nValue)) return;
    values[i] = static_cast<std::uint8_t>(nValue);
  }
  if (!DataArrived()) {
    if (!m_bHungUp) ReplyText(nAtUs, REPLY_NAK);
    return;
  }
  // The loader keeps its own range: a record reaching into it is refused.
  const unsigned nLast = nAddress + TEXT_RECORD_BYTES - 1;
  const bool bReserved = InReservedRange(nAddress, nLast);
  if (bReserved) ++m_nReservedHits;
  const bool bGood = RecordSound(nAddress, values.data(), TEXT_RECORD_BYTES) && !bReserved &&
                     WriteFlash(nAddress, values.data(), TEXT_RECORD_BYTES);
  ReplyText(nAtUs, bGood ? REPLY_ACK : REPLY_NAK);
}

}  // namespace loadersim
