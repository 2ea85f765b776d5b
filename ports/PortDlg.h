// The port chooser (dialog 142) without a toolkit: the list it shows, its
// preselection and what OK does. A front end shows it and reports the
// user's answer.
#pragma once

#include <string>
#include <vector>

#include "platform/system/Types.h"
#include "ports/PortTable.h"

class CPortDlg {
 public:
  // Fills the list: "COM%d %s" for each row of the table in use, in table
  // order, so that list index i is row i.
  BOOL OnInitDialog(const PortTable& table = g_portTable);

  const std::vector<std::string>& Entries() const { return m_entries; }

  // The entry selected when the dialog opens: m_nSel, or -1 when m_nSel is
  // none or past the end of the list. The system console is never
  // preselected: the first other entry is, when there is one.
  int InitialSelection() const;

  // Whether list entry nIndex is the system console, which is opened only
  // when the user confirms (ConsolePortQuestion).
  BOOL IsConsoleEntry(int nIndex) const;
  // The question asked before the system console COMn is opened.
  static std::string ConsolePortQuestion(int nPort);

  // OK with list entry nCurSel selected (-1: none). TRUE ends the dialog
  // with IDOK and m_nSel holding the choice; FALSE keeps it open, and
  // NoSelectionMessage() says why.
  BOOL OnOK(int nCurSel);

  // String 44001, shown when OK is pressed without a selection.
  static const char* NoSelectionMessage();

  int m_nSel = -1;  // list index, -1 for none; set by the caller before the dialog runs

 private:
  std::vector<std::string> m_entries;
  std::vector<bool> m_consoles;  // per entry: the system console
};
