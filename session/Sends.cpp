// Requests to the device.
#include <array>

#include "session/UpdateDlg.h"

// Each call builds its frame in storage of its own on the stack: Write may
// pump messages while the transmit ring is full, and a send made from a tick
// dispatched then must not overwrite a frame still being queued.

int CUpdateDlg::SendText(const char* pszText, BOOL bAddressed) {
  if (!m_link.IsOpen()) return 1;
  const char addr[2] = {m_strAddr1[0], m_strAddr2[0]};
  std::array<std::uint8_t, TEXT_FRAME_MAX> frame;
  const int n = BuildTextFrame(STX, bAddressed ? addr : nullptr, pszText, frame);
  if (n == 0) return 1;              // longer than any request: nothing goes out
  m_nWriteStartMs = m_loop.NowMs();  // before Write, which may pump messages
  m_link.Write(frame.data(), n);
  return 0;
}

int CUpdateDlg::SendBinary(BinaryPacket packet, int nStartByte) {
  if (!m_link.IsOpen()) return 1;
  if (m_bDspAvr) PatchDspAvrAddress(packet, m_strAddr2[0]);
  std::array<std::uint8_t, BINARY_FRAME_MAX> frame;
  const int n = BuildBinaryFrame(static_cast<std::uint8_t>(nStartByte), packet, frame);
  if (n == 0) return 1;
  m_binReply.nLength = 0;  // the previous reply is forgotten; BinaryRequest relies on it
  m_nWriteStartMs = m_loop.NowMs();
  m_link.Write(frame.data(), n);
  return 0;
}
