#include "ports/PortDlg.h"

#include <cstdio>

#include "res/Resource.h"
#include "res/StringTable.h"

BOOL CPortDlg::OnInitDialog(const PortTable& table) {
  m_entries.clear();
  const int nRows = PortRowsInUse(table);
  m_entries.reserve(static_cast<std::size_t>(nRows));
  for (int i = 0; i < nRows; ++i) {
    const PortEntry& row = table[static_cast<std::size_t>(i)];
    char szEntry[PORT_NAME_SIZE + 16];
    std::snprintf(szEntry, sizeof szEntry, "COM%d %.*s", row.nPort, PORT_NAME_SIZE - 1, row.szName);
    m_entries.emplace_back(szEntry);
  }
  return TRUE;
}

int CPortDlg::InitialSelection() const {
  return m_nSel >= 0 && static_cast<std::size_t>(m_nSel) < m_entries.size() ? m_nSel : -1;
}

BOOL CPortDlg::OnOK(int nCurSel) {
  if (nCurSel < 0 || static_cast<std::size_t>(nCurSel) >= m_entries.size()) return FALSE;
  m_nSel = nCurSel;
  return TRUE;
}

const char* CPortDlg::NoSelectionMessage() { return LoadString(IDS_SELECT_PORT); }
