#include "ui/qt/PortDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateView.h"
#include "ui/qt/QtSupport.h"

namespace {

QLabel* MakeLabel(QWidget* pParent, const dlg::ControlTemplate& control) {
  auto* pLabel = new QLabel(QString::fromLatin1(control.text), pParent);
  const QRect rect = PixelRect(control.rect);
  // The template's cell fits its own font; give a larger font the room it
  // needs, to the left for a right-aligned label, so that its text still
  // ends where the template ends it (next to its field).
  const int nWidth = std::max(rect.width(), pLabel->sizeHint().width());
  const int nX = control.bRightAligned ? rect.right() + 1 - nWidth : rect.x();
  pLabel->setGeometry(nX, rect.y(), nWidth, std::max(rect.height(), pLabel->sizeHint().height()));
  pLabel->setAlignment((control.bRightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return pLabel;
}

QPushButton* MakeButton(QWidget* pParent, const dlg::ControlTemplate& control) {
  auto* pButton = new QPushButton(QString::fromLatin1(control.text), pParent);
  pButton->setGeometry(PixelRect(control.rect));
  return pButton;
}

}  // namespace

CPortDialog::CPortDialog(const std::vector<std::string>& entries, int nSel, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pCombo(new QComboBox(this)) {
  setWindowTitle(QString::fromLatin1(dlg::PORT_CAPTION));
  setFixedSize(dlg::DluToPixelsX(dlg::PORT_DIALOG.cx), dlg::DluToPixelsY(dlg::PORT_DIALOG.cy));

  auto* pGroup = new QGroupBox(this);
  pGroup->setGeometry(PixelRect(dlg::PORT_GROUP.rect));
  pGroup->lower();
  MakeLabel(this, dlg::PORT_PROMPT);
  QLabel* pPortLabel = MakeLabel(this, dlg::PORT_LABEL);

  m_pCombo->setObjectName(QStringLiteral("port"));
  m_pCombo->setEditable(false);
  for (const std::string& entry : entries) m_pCombo->addItem(ToQString(entry));
  m_pCombo->setCurrentIndex(nSel >= 0 && nSel < m_pCombo->count() ? nSel : -1);
  // The template's height includes the drop-down list; the closed box keeps its own.
  const QRect comboRect = PixelRect(dlg::PORT_COMBO.rect);
  m_pCombo->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(), m_pCombo->sizeHint().height());
  pPortLabel->setBuddy(m_pCombo);
  // The label sits on the combo box's text line.
  pPortLabel->move(pPortLabel->x(), m_pCombo->y() + (m_pCombo->height() - pPortLabel->height()) / 2);

  QPushButton* pOk = MakeButton(this, dlg::PORT_OK);
  QPushButton* pCancel = MakeButton(this, dlg::PORT_CANCEL);
  pOk->setDefault(true);
  connect(pOk, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
  m_pCombo->setFocus();
}

int CPortDialog::Run() {
  m_nChosen = -1;
  return exec() == QDialog::Accepted ? m_nChosen : -1;
}

void CPortDialog::OnOk() {
  const int nIndex = m_pCombo->currentIndex();
  if (nIndex < 0) {
    ShowMessageBox(this, LoadString(IDS_SELECT_PORT), LoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
    m_pCombo->setFocus();
    return;
  }
  m_nChosen = nIndex;
  accept();
}
