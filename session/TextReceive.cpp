// The text parser step and its session rules: single-byte answers while
// connecting, the 4-tick rule, and frames taken as signs of life while idle.
#include "session/UpdateDlg.h"

namespace {

constexpr int TEXT_RX_MAX_TICKS = 4;  // a frame still open after this many ticks is dropped

}  // namespace

void CUpdateDlg::TextRxByte(std::uint8_t b) {
  const bool bInText = m_nRxState == TEXT_RX_TEXT;
  // An answer taken while programming stays for its exchange to read, whatever
  // follows it (its copy, in the same burst): no frame after it stands in.
  const bool bHold = m_nReply == REPLY_COMPLETE && m_nPhase == PHASE_PROGRAMMING;
  const char addr[2] = {m_strAddr1[0], m_strAddr2[0]};
  const unsigned r = TextRxStep(m_nRxState, m_textRx, SOH, addr, b);
  if (r & RX_STARTED) {
    if (!bHold) m_nReply = REPLY_RECEIVING;
    m_nRxTicks = 0;
    m_nRxStartMs = m_loop.NowMs();
  }
  if ((r & RX_DROPPED) && !bHold) m_nReply = REPLY_NONE;
  if (r & RX_COMPLETE) {
    // Room for the longest reply once, so that no reply allocates.
    if (m_strReply.capacity() < static_cast<std::size_t>(TEXT_REPLY_MAX)) m_strReply.reserve(TEXT_REPLY_MAX);
    if (bHold) m_strHeld.assign(m_strReply);
    m_strReply.assign(m_textRx.Text());
    m_nReply = REPLY_COMPLETE;
  }
  if ((r & RX_ENDED) && m_nPhase == PHASE_CONNECTED) {
    // Connected and idle: any frame is a sign of life for the keep-alive.
    m_nWaitTicks = 0;
    m_nReply = REPLY_NONE;
  }
  if ((r & RX_BETWEEN) && m_nPhase == PHASE_PORT_OPEN) {
    if (m_bBrenzel && (b == ACK || b == 0xFE)) {
      m_strReply.assign(1, static_cast<char>(b));
      m_nReply = REPLY_SINGLE_BYTE;
    } else if (b == NAK) {
      m_nReply = REPLY_SINGLE_BYTE;  // the reply text stays as it was
    }
  }
  if (bInText && m_nRxTicks > TEXT_RX_MAX_TICKS) {
    m_nRxState = TEXT_RX_IDLE;
    if (!bHold) m_nReply = REPLY_NONE;
  }
  if ((r & RX_COMPLETE) && m_nReply == REPLY_COMPLETE) {
    AnswerArrived();
    if (bHold && m_nReply != REPLY_COMPLETE) {
      m_strReply.swap(m_strHeld);
      m_nReply = REPLY_COMPLETE;
    }
  }
}
