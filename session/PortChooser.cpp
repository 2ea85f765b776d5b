// The port chooser before an update attempt.
#include "ports/PortDlg.h"
#include "session/UpdateDlg.h"

BOOL CUpdateDlg::ChoosePort() {
  CPortDlg dlg;
  dlg.m_nSel = m_nPortIndex;
  dlg.OnInitDialog(g_portTable);
  // The front end keeps the dialog open on OK without a selection (string
  // 44001) and answers -1 for Cancel.
  const int nChosen = m_view.ChoosePort(dlg.Entries(), dlg.InitialSelection());
  if (nChosen < 0 || !dlg.OnOK(nChosen)) return FALSE;
  m_nPortIndex = dlg.m_nSel;
  return TRUE;
}
