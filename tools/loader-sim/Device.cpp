#include "tools/loader-sim/Device.h"

#include <algorithm>
#include <utility>

namespace loadersim {

namespace {

constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();
// An awake variant that hears no frame for this long, before anything was
// written, starts its wake-up again: the program may have started over.
constexpr std::int64_t WAKE_LAPSE_US = std::int64_t{3000} * 1000;

std::int64_t CeilMs(std::int64_t nUs) { return nUs == NEVER ? NEVER : (nUs + 999) / 1000; }

}  // namespace

CLoaderDevice::CLoaderDevice(const DeviceOptions& options)
    : m_options(options),
      m_faults(options.faults, options.nSeed),
      m_flash(FLASH_SIZE, FLASH_ERASED),
      m_nDeviceBaud(options.nBaud != 0 ? options.nBaud : (options.bLumatra ? 38400 : 9600)),
      m_nRtsWakeUs(options.bWakeOnRts ? NEVER : 0),
      m_addr{options.cAddr1, options.cAddr2},
      m_lateLeft(options.lateFirst),
      m_connectRandom(options.nSeed * 7 + 3) {
  const bool bText = options.family == Family::Text;
  if (bText && options.bBrenzel) m_wake = Wake::WaitSeq;
  if (!bText && options.bLumatra) m_wake = Wake::WaitAck;
}

void CLoaderDevice::SetLine(int nBaud, char cParity, int nStopBits, int nDataBits) {
  m_nLineBaud = nBaud;
  m_cLineParity = cParity;
  m_nLineStop = nStopBits;
  m_nLineDataBits = nDataBits;
}

void CLoaderDevice::SetRts(std::int64_t nNowUs, bool bRaised) {
  RunTimers(nNowUs);
  // The rise after a drop resets a device that waits for it; once is enough.
  if (bRaised && !m_bRts && m_nRtsWakeUs == NEVER) m_nRtsWakeUs = nNowUs;
  m_bRts = bRaised;
}

std::int64_t CLoaderDevice::PowerOnUs() const { return std::max(m_options.nPowerOnMs * 1000, m_nRtsWakeUs); }

bool CLoaderDevice::InLoader() const { return m_nNowUs >= PowerOnUs() && !m_bLeft; }

bool CLoaderDevice::WaitsForRtsPulse() const { return m_nRtsWakeUs == NEVER; }

bool CLoaderDevice::LineGarbles() const {
  return m_nLineBaud != 0 &&
         (m_nLineBaud != m_nDeviceBaud || m_cLineParity != m_options.cParity || m_nLineDataBits != 8);
}

void CLoaderDevice::ReceiveUs(std::int64_t nNowUs, const std::uint8_t* pData, std::size_t n) {
  const std::int64_t nByteUs =
      m_options.bPace ? ByteTimeUs(m_nLineBaud > 0 ? m_nLineBaud : m_nDeviceBaud, m_options.cParity, m_nLineStop) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A byte has arrived once its last bit is in; the line carries one at a time.
    m_nRxFreeUs = std::max(nNowUs, m_nRxFreeUs) + nByteUs;
    RunTimers(m_nRxFreeUs);
    TakeByte(m_nRxFreeUs, pData[i]);
  }
  RunTimers(nNowUs);
}

void CLoaderDevice::TransmitUs(std::int64_t nNowUs, std::vector<std::uint8_t>& out) {
  RunTimers(nNowUs);
  while (!m_tx.Empty() && m_tx.Front().nDueUs <= nNowUs) {
    const TxByte byte = m_tx.Front();
    m_tx.Pop();
    std::uint8_t b = LineGarbles() ? m_faults.Garbage() : byte.nByte;
    if (!m_bHungUp && m_faults.PassOut(b)) out.push_back(b);
    if (byte.nBaudAfter != 0) m_nDeviceBaud = byte.nBaudAfter;
  }
}

std::int64_t CLoaderDevice::NextTransmitMs() const { return CeilMs(NextTransmitUs()); }

std::int64_t CLoaderDevice::NextTransmitUs() const {
  const std::int64_t nQueued = m_tx.Empty() ? NEVER : m_tx.Front().nDueUs;
  const std::int64_t nHangUpAtMs = m_options.faults.nHangUpAtMs;
  const std::int64_t nHangUp = m_bHungUp || nHangUpAtMs < 0 ? NEVER : nHangUpAtMs * 1000;
  return std::min({nQueued, NextTimerUs(), nHangUp});
}

std::int64_t CLoaderDevice::NextTimerUs() const {
  if (m_bDead || m_bHungUp || m_bLeft || m_wake == Wake::None) return NEVER;
  if (!m_bPowered) return PowerOnUs();
  if (m_wake != Wake::Awake) return m_nNextAckUs;
  return m_nWrites == 0 ? m_nLastFrameUs + WAKE_LAPSE_US : NEVER;
}

void CLoaderDevice::RunTimers(std::int64_t nNowUs) {
  m_nNowUs = std::max(m_nNowUs, nNowUs);
  const std::int64_t nHangUpAtMs = m_options.faults.nHangUpAtMs;
  if (nHangUpAtMs >= 0 && nNowUs >= nHangUpAtMs * 1000) m_bHungUp = true;
  if (!m_bPowered && nNowUs >= PowerOnUs()) {
    m_bPowered = true;
    m_nLastFrameUs = PowerOnUs();
    if (m_wake != Wake::None) SendWakeAck(PowerOnUs());
  }
  if (m_bDead || m_bHungUp || m_bLeft) return;
  for (std::int64_t nDue = NextTimerUs(); nDue <= nNowUs; nDue = NextTimerUs()) {
    if (m_wake == Wake::Awake) m_wake = m_options.bLumatra ? Wake::WaitAck : Wake::WaitSeq;
    m_nSeqMatched = 0;
    SendWakeAck(nDue);
  }
}

void CLoaderDevice::SendWakeAck(std::int64_t nAtUs) {
  Queue(nAtUs, &ACK, 1, 0);
  m_nNextAckUs = m_options.bWakeAckOnce ? NEVER : nAtUs + WAKE_ACK_EVERY_US;
}

void CLoaderDevice::LateOnce(std::int64_t& nLateMs) {
  m_nOnceLateMs = nLateMs;
  nLateMs = 0;
}

bool CLoaderDevice::InReservedRange(std::uint32_t nFirst, std::uint32_t nLast) const {
  const std::uint32_t nLo = m_options.nReservedLo;
  const std::uint32_t nHi = m_options.nReservedHi;
  if (nLo <= nHi) return nFirst <= nHi && nLast >= nLo;
  return nLast >= nLo || nFirst <= nHi;
}

void CLoaderDevice::TakeByte(std::int64_t nAtUs, std::uint8_t b) {
  if (!m_bPowered || m_bDead || m_bHungUp || m_bLeft) return;
  if (LineGarbles()) b = m_faults.Garbage();
  if (!m_faults.PassIn(b)) return;
  const bool bAwake = m_wake == Wake::None || m_wake == Wake::Awake;
  if (m_options.family == Family::Text) {
    if (m_options.bBrenzel) BrenzelByte(nAtUs, b);
    if (bAwake) TextByte(nAtUs, b);
  } else {
    if (m_options.bLumatra && !bAwake) LumatraByte(nAtUs, b);
    if (bAwake) BinaryByte(nAtUs, b);
  }
}

void CLoaderDevice::Queue(std::int64_t nReadyUs, const std::uint8_t* p, int n, int nBaudAfter) {
  const std::int64_t nByteUs = m_options.bPace ? ByteTimeUs(m_nDeviceBaud, m_options.cParity, m_nLineStop) : 0;
  std::int64_t nDueUs = std::max(nReadyUs, m_tx.LastDueUs());
  for (int i = 0; i < n; ++i) {
    nDueUs += nByteUs;
    m_tx.Push({p[i], nDueUs, i == n - 1 ? nBaudAfter : 0});
  }
}

void CLoaderDevice::Answer(std::int64_t nAtUs, const std::uint8_t* p, int n, int nBaudAfter) {
  if (m_bAnsweringData && m_faults.LoseAnswer(m_nData - 1)) return;
  const bool bLate = !m_options.faults.bLateWritesOnly || m_bAnsweringData;
  const std::int64_t nOnceLateMs = std::exchange(m_nOnceLateMs, 0);
  const std::int64_t nReadyUs = nAtUs + (m_options.nAnswerMs + nOnceLateMs + (bLate ? m_faults.LateMs() : 0)) * 1000;
  const bool bHandshake = std::exchange(m_bHandshakeAnswer, false);
  if (m_faults.DoubleAnswer() || (bHandshake && m_connectRandom.Chance(m_options.dDoubleConnect))) {
    Queue(nReadyUs, p, n, 0);
  }
  Queue(nReadyUs, p, n, nBaudAfter);
}

bool CLoaderDevice::FrameArrived(std::int64_t nAtUs) {
  m_bAnsweringData = false;
  if (m_faults.DamageFrame()) return false;
  if (m_faults.Silent(m_nFrames++)) {
    m_bDead = true;
    return false;
  }
  m_nLastFrameUs = nAtUs;
  return true;
}

bool CLoaderDevice::DataArrived() {
  const int nData = m_nData++;
  m_bAnsweringData = true;
  if (m_faults.HangUp(nData)) {
    m_bHungUp = true;
    return false;
  }
  return !m_faults.Refuse(nData);
}

bool CLoaderDevice::RecordSound(std::uint32_t nAddress, const std::uint8_t* pValues, std::size_t nBytes) const {
  if (m_options.expectedRecords.empty()) {
    const unsigned nCrc = pValues[nBytes] | (pValues[nBytes + 1] << 8);
    return Crc16Kermit(std::span<const std::uint8_t>(pValues, nBytes)) == nCrc;
  }
  const auto given = m_options.expectedRecords.find(static_cast<std::uint16_t>(nAddress));
  return given != m_options.expectedRecords.end() && given->second.size() == nBytes + 2 &&
         std::equal(given->second.begin(), given->second.end(), pValues);
}

bool CLoaderDevice::WriteFlash(std::uint32_t nAddress, const std::uint8_t* p, std::size_t n) {
  if (nAddress + n > FLASH_SIZE) return false;
  std::copy(p, p + n, m_flash.begin() + nAddress);
  ++m_nWrites;
  return true;
}

}  // namespace loadersim
