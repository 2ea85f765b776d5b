// The binary parser step and the lumatra acknowledgement.
#include "session/UpdateDlg.h"

void CUpdateDlg::BinaryRxByte(std::uint8_t b) {
  // An answer taken while programming stays for its exchange to read (see
  // TextRxByte).
  const bool bHold = m_nReply == REPLY_COMPLETE && m_nPhase == PHASE_PROGRAMMING;
  const unsigned r = BinaryRxStep(m_nRxState, m_binaryRx, BF_REPLY, b);
  if ((r & RX_DROPPED) && !bHold) m_nReply = REPLY_NONE;
  if (r & RX_STARTED) {
    if (!bHold) m_nReply = REPLY_RECEIVING;
    m_nRxTicks = 0;
    m_nRxStartMs = m_loop.NowMs();
  }
  if (r & RX_COMPLETE) {
    const BinaryPacket held = m_binReply;
    m_binReply = m_binaryRx.packet;
    m_binaryRx.packet.nLength = 0;
    m_nReply = REPLY_COMPLETE;
    AnswerArrived();
    if (bHold && m_nReply != REPLY_COMPLETE) {
      m_binReply = held;
      m_nReply = REPLY_COMPLETE;
    }
  }
  if ((r & RX_BETWEEN) && b == ACK && m_bLumatra) {
    m_strReply.assign(1, static_cast<char>(ACK));
    m_nReply = REPLY_SINGLE_BYTE;
  }
}
