#include "ports/PortDlg.h"

#include <cstdio>

#include "res/Resource.h"
#include "res/StringTable.h"

BOOL CPortDlg::OnInitDialog(const PortTable& table) {
  m_entries.clear();
  m_consoles.clear();
  const int nRows = PortRowsInUse(table);
  m_entries.reserve(static_cast<std::size_t>(nRows));
  for (int i = 0; i < nRows; ++i) {
    const PortEntry& row = table[static_cast<std::size_t>(i)];
    char szEntry[PORT_NAME_SIZE + 16];
    std::snprintf(szEntry, sizeof szEntry, "COM%d %.*s", row.nPort, PORT_NAME_SIZE - 1, row.szName);
    m_entries.emplace_back(szEntry);
    m_consoles.push_back(row.bConsole);
  }
  return TRUE;
}

int CPortDlg::InitialSelection() const {
  if (m_nSel < 0 || static_cast<std::size_t>(m_nSel) >= m_entries.size()) return -1;
  if (!m_consoles[static_cast<std::size_t>(m_nSel)]) return m_nSel;
  // Enter on the chooser must not take the console by accident.
  for (std::size_t i = 0; i < m_consoles.size(); ++i) {
    if (!m_consoles[i]) return static_cast<int>(i);
  }
  return -1;
}

BOOL CPortDlg::IsConsoleEntry(int nIndex) const {
  return nIndex >= 0 && static_cast<std::size_t>(nIndex) < m_consoles.size() &&
                 m_consoles[static_cast<std::size_t>(nIndex)]
             ? TRUE
             : FALSE;
}

std::string CPortDlg::ConsolePortQuestion(int nPort) { return FormatString(IDS_PORT_CONSOLE, nPort); }

BOOL CPortDlg::OnOK(int nCurSel) {
  if (nCurSel < 0 || static_cast<std::size_t>(nCurSel) >= m_entries.size()) return FALSE;
  m_nSel = nCurSel;
  return TRUE;
}

const char* CPortDlg::NoSelectionMessage() { return LoadString(IDS_SELECT_PORT); }
