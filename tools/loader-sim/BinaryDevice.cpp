// The binary-family loader: FD requests in, FB replies out.
#include <algorithm>
#include <cstring>

#include "tools/loader-sim/Device.h"

namespace loadersim {

namespace {

// The first two reply bytes are ours to choose: the request's header swapped.
constexpr std::uint8_t REPLY_HEAD0 = 0x11;
constexpr std::uint8_t REPLY_HEAD1 = 0x24;
constexpr std::uint8_t STATUS_ACCEPTED = 0;
constexpr std::uint8_t STATUS_REFUSED = 1;
constexpr int INFO_LENGTH = 15;   // 17 with the CRC
constexpr int INFO_FILL_AT = 10;  // bytes the program does not read
constexpr std::uint8_t MARK_PLAIN = '.';
constexpr std::uint8_t MARK_SCRAMBLED = '?';
constexpr int SCRAMBLED_BYTES = 128;
constexpr int SCRAMBLE_INPUT = static_cast<int>(BINARY_RECORD_DATA);  // the program scrambles 130 values

bool HasRequestHeader(const BinaryPacket& p) {
  return p.nLength >= 5 && p.data[0] == 0x24 && p.data[1] == 0x11 && p.data[2] == 0x3F;
}

}  // namespace

void CLoaderDevice::ReplyBinary(std::int64_t nAtUs, std::uint8_t nCmd, std::uint8_t nStatus) {
  BinaryPacket reply;
  reply.nLength = 4;
  reply.data = {REPLY_HEAD0, REPLY_HEAD1, nCmd, nStatus};
  std::array<std::uint8_t, BINARY_FRAME_MAX> frame{};
  const int n = BuildBinaryFrame(BF_REPLY, reply, frame);
  if (n > 0) Answer(nAtUs, frame.data(), n);
}

void CLoaderDevice::LumatraByte(std::int64_t nAtUs, std::uint8_t b) {
  if (b == ACK) {
    // The program's ACK (again): the device's second ACK asks for the sequence.
    m_wake = Wake::WaitSeq;
    m_nSeqMatched = 0;
    if (m_nWakeRepliesLost < m_options.nLostWakeReplies) {
      ++m_nWakeRepliesLost;
    } else {
      Answer(nAtUs, &ACK, 1);
    }
    m_nNextAckUs = m_options.bWakeAckOnce ? std::numeric_limits<std::int64_t>::max() : nAtUs + WAKE_ACK_EVERY_US;
    return;
  }
  if (m_wake != Wake::WaitSeq) return;
  m_nSeqMatched = b == SEQ_LUMATRA_WAKE[m_nSeqMatched] ? m_nSeqMatched + 1 : (b == SEQ_LUMATRA_WAKE[0] ? 1 : 0);
  if (m_nSeqMatched < SEQ_LUMATRA_WAKE.size()) return;
  m_nSeqMatched = 0;
  m_wake = Wake::Awake;
  m_nLastFrameUs = nAtUs;
}

void CLoaderDevice::BinaryByte(std::int64_t nAtUs, std::uint8_t b) {
  const unsigned nBits = BinaryRxStep(m_nRxState, m_binaryRx, BF_REQUEST, b);
  if ((nBits & RX_COMPLETE) == 0 || !FrameArrived(nAtUs)) return;
  m_binaryRx.packet.nLength -= 2;  // the CRC
  OnBinaryRequest(nAtUs, m_binaryRx.packet);
}

void CLoaderDevice::OnBinaryRequest(std::int64_t nAtUs, const BinaryPacket& request) {
  // FRAME_PULSE and anything without the request header asks nothing.
  if (!HasRequestHeader(request)) return;
  const std::uint8_t nCmd = request.data[BP_REQ_CMD];
  if (nCmd == CMD_HELLO && request.data[3] == MARK_SCRAMBLED && (request.nLength == 5 || request.nLength == 9)) {
    LateOnce(m_lateLeft.nHelloMs);
    m_bHandshakeAnswer = true;
    return ReplyBinary(nAtUs, CMD_HELLO, STATUS_ACCEPTED);
  }
  if (nCmd == CMD_INFO && request.data[3] == MARK_SCRAMBLED && request.nLength == 5) {
    m_nLastBlock = 0;  // a new connection starts its blocks from the bottom
    m_bUpperHalf = false;
    BinaryPacket info;
    info.nLength = INFO_LENGTH;
    info.data = {REPLY_HEAD0, REPLY_HEAD1, CMD_INFO, STATUS_ACCEPTED,   'K',
                 'V',         0x01,        0x00,     m_options.nClass8, m_options.nClass9};
    std::fill(info.data.begin() + INFO_FILL_AT, info.data.begin() + INFO_LENGTH, m_options.nInfoFill);
    std::array<std::uint8_t, BINARY_FRAME_MAX> frame{};
    const int n = BuildBinaryFrame(BF_REPLY, info, frame);
    LateOnce(m_lateLeft.nClassMs);
    m_bHandshakeAnswer = true;
    if (n > 0) Answer(nAtUs, frame.data(), n);
    return;
  }
  if (nCmd == CMD_BLOCK || nCmd == CMD_BLOCK_ADR16) OnBlock(nAtUs, request);
}

void CLoaderDevice::OnBlock(std::int64_t nAtUs, const BinaryPacket& request) {
  const std::uint8_t nMark = request.data[3];
  const bool bScrambled = nMark == MARK_SCRAMBLED;
  const bool bOurs =
      nMark == MARK_PLAIN || bScrambled || (m_options.bDspAvr && nMark == static_cast<std::uint8_t>(m_options.cAddr2));
  const bool bAdr16 = request.data[BP_REQ_CMD] == CMD_BLOCK_ADR16;
  const int nAt = bAdr16 ? 6 : 5;  // the block number
  const int nValues = bScrambled ? SCRAMBLED_BYTES : SCRAMBLE_INPUT;
  if (!bOurs || request.nLength != nAt + 1 + nValues) return;
  const unsigned nBlock = request.data[static_cast<std::size_t>(nAt)];
  if (!bAdr16) {
    // Bits 7..14 only: blocks come in ascending order, so a block number far
    // below the last one goes on into the upper half.
    if (nBlock + 0x80 <= static_cast<unsigned>(m_nLastBlock)) m_bUpperHalf = true;
    m_nLastBlock = static_cast<int>(nBlock);
  }
  const bool bHigh = bAdr16 ? (request.data[5] & 1) != 0 : m_bUpperHalf;
  const std::uint32_t nAddress = (bHigh ? 0x8000u : 0u) | (nBlock << 7);
  // The loader keeps its own range: a block reaching into it is refused.
  const bool bReserved = InReservedRange(nAddress, nAddress + BINARY_RECORD_BYTES - 1);
  if (bReserved) ++m_nReservedHits;
  if (!DataArrived()) {
    if (!m_bHungUp) ReplyBinary(nAtUs, request.data[BP_REQ_CMD], STATUS_REFUSED);
    return;
  }
  const std::uint8_t* pValues = request.data.data() + nAt + 1;
  std::array<std::uint8_t, BINARY_RECORD_BYTES> block{};
  bool bGood = false;
  if (bScrambled) {
    bGood = Unscramble(pValues, nAddress, block.data());
  } else {
    std::memcpy(block.data(), pValues, block.size());
    bGood = RecordSound(nAddress, pValues, BINARY_RECORD_BYTES);
  }
  bGood = bGood && !bReserved && WriteFlash(nAddress, block.data(), block.size());
  ReplyBinary(nAtUs, request.data[BP_REQ_CMD], bGood ? STATUS_ACCEPTED : STATUS_REFUSED);
}

// The program scrambles the 128 bytes and their CRC with a key made from the
// CRC's high byte, and sends 128 bytes. A key fits when the bytes it gives
// have a CRC whose high byte makes that key. Two keys always fit a sound
// block (the CRC's high byte is not a full check of 128 bytes); the expected
// flash, when known, tells which one the program used, else the first wins.
bool CLoaderDevice::Unscramble(const std::uint8_t* pScrambled, std::uint32_t nAddress, std::uint8_t* pBlock) const {
  if (!m_options.expectedRecords.empty()) {
    // A table's last value is the release's own: it gives the key, and the
    // block must be the table's.
    const auto given = m_options.expectedRecords.find(static_cast<std::uint16_t>(nAddress));
    if (given == m_options.expectedRecords.end() || given->second.size() != static_cast<std::size_t>(SCRAMBLE_INPUT))
      return false;
    UnscrambleBlock(pScrambled, pBlock, SCRAMBLED_BYTES, ScrambleKey(given->second.back(), SCRAMBLE_INPUT));
    return std::equal(pBlock, pBlock + SCRAMBLED_BYTES, given->second.begin());
  }
  std::array<std::uint8_t, SCRAMBLED_BYTES> candidate{};
  bool bFound = false;
  const bool bKnown = m_options.expectedFlash.size() == FLASH_SIZE;
  for (int nKey = 0; nKey < 256; ++nKey) {
    UnscrambleBlock(pScrambled, candidate.data(), SCRAMBLED_BYTES, static_cast<std::uint8_t>(nKey));
    const std::uint16_t nCrc = Crc16Kermit(candidate);
    if (ScrambleKey(static_cast<std::uint8_t>(nCrc >> 8), SCRAMBLE_INPUT) != nKey) continue;
    const bool bExpected =
        bKnown && std::equal(candidate.begin(), candidate.end(), m_options.expectedFlash.begin() + nAddress);
    if (!bFound || bExpected) std::copy(candidate.begin(), candidate.end(), pBlock);
    bFound = true;
    if (bExpected) break;
  }
  return bFound;
}

}  // namespace loadersim
