// Requests to the device.
#include <cstring>

#include "session/UpdateDlg.h"

// Both sends give 1 when the link is closed, else queue the request and give
// 0. The framing of each family (address and check bytes, escapes and CRC)
// wraps the request here once the frame layers exist.
int CUpdateDlg::SendText(const char* pszText, BOOL /*bAddressed*/) {
  if (!m_link.IsOpen()) return 1;
  m_link.Write(reinterpret_cast<const std::uint8_t*>(pszText), static_cast<int>(std::strlen(pszText)));
  return 0;
}

int CUpdateDlg::SendBinary(BinaryPacket packet, int /*nStartByte*/) {
  if (!m_link.IsOpen()) return 1;
  m_binReply.nLength = 0;
  m_link.Write(packet.data.data(), packet.nLength);
  return 0;
}
