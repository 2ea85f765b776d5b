// Received bytes: WM_SERIAL_RX from the link's reader.
#include "session/UpdateDlg.h"

// The reply parsers of both families take the bytes here once the frame
// layers exist; until then received bytes are drained and dropped.
LRESULT CUpdateDlg::OnSerialRx(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  std::uint8_t byte = 0;
  while (m_link.ReadByte(byte)) {
  }
  return 0;
}
