// The port chooser before an update attempt, and the check that the chosen
// row still leads to the device it was found as.
#include "ports/PortDlg.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"

BOOL CUpdateDlg::ChoosePort() {
  CPortDlg dlg;
  dlg.m_nSel = m_nPortIndex;
  dlg.OnInitDialog(g_portTable);
  // The front end keeps the dialog open on OK without a selection (string
  // 44001) and answers -1 for Cancel.
  int nSel = dlg.InitialSelection();
  for (;;) {
    const int nChosen = m_view.ChoosePort(dlg.Entries(), nSel);
    if (nChosen < 0 || !dlg.OnOK(nChosen)) return FALSE;
    // The system console is opened only when the user says so twice.
    if (!dlg.IsConsoleEntry(nChosen)) break;
    const int nPort = g_portTable[static_cast<std::size_t>(nChosen)].nPort;
    const UINT nType = MB_OKCANCEL | MB_ICONWARNING;
    if (m_view.MessageBox(CPortDlg::ConsolePortQuestion(nPort), LoadString(AFX_IDS_APP_TITLE), nType) == IDOK) break;
    nSel = dlg.InitialSelection();
  }
  m_nPortIndex = dlg.m_nSel;
  return TRUE;
}

BOOL CUpdateDlg::ChosenPortStillThere() {
  if (m_nPortIndex < 0 || m_nPortIndex >= PORT_TABLE_ROWS) return TRUE;
  if (PortRowStillValid(g_portTable[static_cast<std::size_t>(m_nPortIndex)])) return TRUE;
  const int nPort = PortNumber();
  m_view.MessageBox(FormatString(IDS_PORT_MOVED, nPort), LoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONWARNING);
  // The table shows the machine as it is now; the number stays with its device.
  m_nPortIndex = RediscoverPorts(g_portTable, nPort);
  return FALSE;
}
