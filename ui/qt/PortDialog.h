// The port chooser, dialog 142: a list of serial interfaces to pick one from.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

class CPortDialog final : public QDialog {
 public:
  // nSel outside the list preselects nothing.
  CPortDialog(const std::vector<std::string>& entries, int nSel, QWidget* pParent);

  // Runs the dialog modally; the chosen index, or -1 when cancelled.
  int Run();

  QComboBox* Combo() const { return m_pCombo; }

 private:
  void OnOk();

  QComboBox* m_pCombo;
  int m_nChosen = -1;
};
