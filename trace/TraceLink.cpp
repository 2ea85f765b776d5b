#include "trace/TraceLink.h"

#include <span>
#include <utility>

#include "trace/FrameText.h"

CTraceLink::CTraceLink(ISerialLink& inner, LineWriter writeLine, Clock nowMs)
    : m_inner(inner), m_writeLine(std::move(writeLine)), m_nowMs(std::move(nowMs)), m_nStartMs(m_nowMs()) {}

CTraceLink::~CTraceLink() { FlushReceived(); }

void CTraceLink::StartLine(const char* pszWhat) {
  const std::int64_t nMs = m_nowMs() - m_nStartMs;
  m_line.Clear();
  m_line.Printf("%6lld.%03lld %-3s ", static_cast<long long>(nMs / 1000), static_cast<long long>(nMs % 1000), pszWhat);
}

void CTraceLink::EndLine() {
  m_line.Put('\n');
  m_writeLine(m_line.View());
}

void CTraceLink::Note(const char* pszEvent) {
  FlushReceived();
  StartLine("--");
  m_line.Append(pszEvent);
  EndLine();
}

void CTraceLink::FlushReceived() {
  if (m_nRx == 0) return;
  const std::span<const std::uint8_t> bytes(m_rx.data(), m_nRx);
  m_nRx = 0;
  StartLine("RX");
  AppendHexBytes(m_line, bytes);
  m_line.Append("  ");
  AppendFrameMeaning(m_line, bytes);
  EndLine();
}

void CTraceLink::NoteLoss() {
  if (m_bLossTraced || !m_bOpenTraced || !m_inner.LineLost()) return;
  m_bLossTraced = true;
  const std::string reason = m_inner.LineLostReason();
  Note(("line lost: " + (reason.empty() ? std::string("the device went away") : reason)).c_str());
}

BOOL CTraceLink::Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow,
                      std::uint32_t dwEventMask) {
  const BOOL bOpen = m_inner.Open(pOwner, nPort, nBaud, cParity, nDataBits, nStopBits, nFlow, dwEventMask);
  FlushReceived();
  StartLine("--");
  m_line.Printf("open COM%d %d bit/s %d%c%d: %s", nPort, nBaud, nDataBits, cParity, nStopBits,
                bOpen ? "open" : "FAILED");
  EndLine();
  m_bOpenTraced = bOpen != FALSE;
  m_bLossTraced = false;
  return bOpen;
}

void CTraceLink::StopThreads() {
  NoteLoss();
  m_inner.StopThreads();
}

void CTraceLink::Close() {
  NoteLoss();
  m_inner.Close();
  if (!m_bOpenTraced) return;
  m_bOpenTraced = false;
  Note("close");
}

void CTraceLink::SetRts(BOOL bOn) {
  m_inner.SetRts(bOn);
  Note(bOn ? "RTS on" : "RTS off");
}

void CTraceLink::Purge() {
  m_inner.Purge();
  Note("purge");
}

int CTraceLink::Write(const std::uint8_t* pData, int n) {
  NoteLoss();
  const int nQueued = m_inner.Write(pData, n);
  FlushReceived();
  const std::span<const std::uint8_t> bytes(pData, static_cast<std::size_t>(nQueued > 0 ? nQueued : 0));
  StartLine("TX");
  AppendHexBytes(m_line, bytes);
  m_line.Append("  ");
  AppendFrameMeaning(m_line, bytes);
  if (nQueued != n) m_line.Printf(" (%d of %d bytes queued)", nQueued, n);
  EndLine();
  return nQueued;
}

BOOL CTraceLink::ReadByte(std::uint8_t& byte) {
  if (!m_inner.ReadByte(byte)) {
    // The reader has taken what there was: show it now rather than later.
    FlushReceived();
    NoteLoss();
    return FALSE;
  }
  // A start byte begins a new line: what came before it ended there.
  if (m_nRx > 0 && StartsNewFrame(m_rx[0], byte)) FlushReceived();
  m_rx[m_nRx++] = byte;
  if (m_nRx == m_rx.size() || EndsFrame(m_rx[0], byte, m_nRx - 1)) FlushReceived();
  return TRUE;
}
