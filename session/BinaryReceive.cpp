// The binary parser step and the lumatra acknowledgement.
#include "session/UpdateDlg.h"

void CUpdateDlg::BinaryRxByte(std::uint8_t b) {
  const unsigned r = BinaryRxStep(m_nRxState, m_binaryRx, BF_REPLY, b);
  if (r & RX_DROPPED) m_nReply = REPLY_NONE;
  if (r & RX_STARTED) {
    m_nReply = REPLY_RECEIVING;
    m_nRxTicks = 0;
    m_nRxStartMs = m_loop.NowMs();
  }
  if (r & RX_COMPLETE) {
    m_binReply = m_binaryRx.packet;
    m_binaryRx.packet.nLength = 0;
    m_nReply = REPLY_COMPLETE;
    AnswerArrived();
  }
  if ((r & RX_BETWEEN) && b == ACK && m_bLumatra) {
    m_strReply.assign(1, static_cast<char>(ACK));
    m_nReply = REPLY_SINGLE_BYTE;
  }
}
