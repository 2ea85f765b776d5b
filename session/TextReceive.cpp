// The text parser step and its session rules: single-byte answers while
// connecting, the 4-tick rule, and frames taken as signs of life while idle.
#include "session/UpdateDlg.h"

namespace {

constexpr int TEXT_RX_MAX_TICKS = 4;  // a frame still open after this many ticks is dropped

}  // namespace

void CUpdateDlg::TextRxByte(std::uint8_t b) {
  const bool bInText = m_nRxState == TEXT_RX_TEXT;
  const char addr[2] = {m_strAddr1[0], m_strAddr2[0]};
  const unsigned r = TextRxStep(m_nRxState, m_textRx, SOH, addr, b);
  if (r & RX_STARTED) {
    m_nReply = 1;
    m_nRxTicks = 0;
    m_nRxStartMs = m_loop.NowMs();
  }
  if (r & RX_DROPPED) m_nReply = 0;
  if (r & RX_COMPLETE) {
    // Room for the longest reply once, so that no reply allocates.
    if (m_strReply.capacity() < static_cast<std::size_t>(TEXT_REPLY_MAX)) m_strReply.reserve(TEXT_REPLY_MAX);
    m_strReply.assign(m_textRx.Text());
    m_nReply = 2;
  }
  if ((r & RX_ENDED) && m_nPhase == 2) {
    // Connected and idle: any frame is a sign of life for the keep-alive.
    m_nWaitTicks = 0;
    m_nReply = 0;
  }
  if ((r & RX_BETWEEN) && m_nPhase == 1) {
    if (m_bBrenzel && (b == ACK || b == 0xFE)) {
      m_strReply.assign(1, static_cast<char>(b));
      m_nReply = 3;
    } else if (b == NAK) {
      m_nReply = 3;  // the reply text stays as it was
    }
  }
  if (bInText && m_nRxTicks > TEXT_RX_MAX_TICKS) {
    m_nRxState = TEXT_RX_IDLE;
    m_nReply = 0;
  }
  if ((r & RX_COMPLETE) && m_nReply == 2) AnswerArrived();
}
