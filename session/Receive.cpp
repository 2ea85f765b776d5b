// Received bytes: WM_SERIAL_RX from the link's reader drains the receive ring
// through the parser of the window's device family.
#include "ports/PortTable.h"
#include "session/UpdateDlg.h"

BOOL g_bRxBusy = FALSE;

LRESULT CUpdateDlg::OnSerialRx(WPARAM /*wParam*/, LPARAM lParam) {
  // A message of another port leaves the bytes in the ring for the next one.
  if (m_nPortIndex < 0 || m_nPortIndex >= PORT_TABLE_ROWS) return 0;
  if (lParam != static_cast<LPARAM>(g_portTable[static_cast<std::size_t>(m_nPortIndex)].nPort)) return 0;
  if (g_bRxBusy) {
    // Entered again from a pump further up this thread's stack: the running
    // invocation reads the bytes.
    PumpMessages(TRUE);
    return 0;
  }
  g_bRxBusy = TRUE;
  std::uint8_t b = 0;
  while (m_link.ReadByte(b)) {
    if (m_bBinary) {
      BinaryRxByte(b);
    } else {
      TextRxByte(b);
    }
  }
  g_bRxBusy = FALSE;
  return 0;
}
