#include "app/UpdateApp.h"

#include "app/CommandLine.h"
#include "ports/PortTable.h"
#include "session/UpdateDlg.h"

BOOL CUpdateApp::InitInstance(const char* pszCommandLine, IFrontEnd& frontEnd, ISerialLink& link) {
  g_bAbort = FALSE;
  g_bAbortEnabled = FALSE;

  const UpdateSettings settings = ParseCommandLine(pszCommandLine);
  if (!settings.bSkipDiscovery) DiscoverPorts(g_portTable);

  CUpdateDlg dlg(frontEnd.View(), frontEnd.Loop(), link);
  ApplySettings(settings, dlg);
  dlg.m_attempt.SetObserver(m_pAttemptObserver);
  dlg.DoModal();
  m_nOutcome = dlg.Outcome();
  return FALSE;
}

void CUpdateApp::ApplySettings(const UpdateSettings& settings, CUpdateDlg& dlg) {
  if (settings.nPortRow >= 0) {
    dlg.m_nPortIndex = settings.nPortRow;
    dlg.m_bChoosePort = FALSE;
  }
  dlg.m_bBaudSwitch = settings.bBaudSwitch;
  dlg.m_bBrenzel = settings.bBrenzel;
  dlg.m_bEvenParity = settings.bEvenParity;
  dlg.m_bStopBit = settings.bStopBit;
  dlg.m_bLumatra = settings.bLumatra;
  dlg.m_bDspAvr = settings.bDspAvr;
  dlg.m_bMega128 = settings.bMega128;
  dlg.m_bAdr16 = settings.bAdr16;
  dlg.m_bJsp = settings.bJsp;
  dlg.m_jspBytes = settings.jspBytes;
  dlg.m_strAddr1 = std::string(1, settings.cAddr1);
  dlg.m_strAddr2 = std::string(1, settings.cAddr2);
  dlg.m_nTimeoutFactor = settings.nTimeoutFactor;
}
