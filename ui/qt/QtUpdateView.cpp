#include "ui/qt/QtUpdateView.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "platform/system/ExitSignals.h"
#include "res/Resource.h"
#include "ui/qt/PortDialog.h"
#include "ui/qt/QtSupport.h"
#include "ui/qt/UpdateWindow.h"

#include "res/Icon128.xpm"

CQtUpdateView::CQtUpdateView(IMessageLoop& loop) : m_loop(loop) {
  // The status font asks for Arial; Qt tries a substitute only where the
  // family itself is missing, and Liberation Sans has Arial's metrics.
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

CQtUpdateView::~CQtUpdateView() { Destroy(); }

void CQtUpdateView::Create() {
  m_pWindow = std::make_unique<CUpdateWindow>(m_loop);
  // Asked to end before there was a window: end before an attempt begins.
  if (m_bEnding) m_loop.PostMessage(ExitRequestMessage(true));
}

void CQtUpdateView::Show() {
  if (!m_pWindow) return;
  m_pWindow->show();
  m_pWindow->activateWindow();
}

void CQtUpdateView::Destroy() {
  // A busy cursor must not outlive the window that asked for it.
  SetWaitCursor(false);
  if (!m_pWindow) return;
  m_pWindow->hide();
  m_pWindow.reset();
}

bool CQtUpdateView::IsVisible() const { return m_pWindow && m_pWindow->isVisible(); }

void CQtUpdateView::SetTitle(const std::string& title) {
  if (m_pWindow) m_pWindow->setWindowTitle(ToQString(title));
}

void CQtUpdateView::SetIcon(UINT nIconId) {
  if (m_pWindow && nIconId == IDR_MAINFRAME) m_pWindow->SetIcon(QPixmap(Icon128_xpm));
}

void CQtUpdateView::SetStatusFont(const FontDesc& font) {
  if (!m_pWindow) return;
  QFont qfont(ToQString(font.face));
  if (font.nHeight > 0) qfont.setPixelSize(font.nHeight);
  if (font.nWeight > 0) qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.nWeight, 1, 1000)));
  m_pWindow->Status()->setFont(qfont);
}

void CQtUpdateView::SetStatus(const std::string& text, const StatusFigures& /*figures*/) {
  // The leading empty lines are meant: they place the text in the box.
  if (m_pWindow) m_pWindow->Status()->setText(ToDisplayText(text));
}

void CQtUpdateView::EnableButton(int nId, bool bEnable) {
  QPushButton* pButton = m_pWindow ? m_pWindow->Button(nId) : nullptr;
  if (pButton == nullptr) return;
  const bool bWasIdle = IsIdle();
  pButton->setEnabled(bEnable);
  // The aborted attempt has wound down: now Exit ends the program.
  if (m_bEnding && !bWasIdle && IsIdle()) m_loop.PostMessage(ExitRequestMessage(true));
}

bool CQtUpdateView::IsIdle() const {
  return m_pWindow && m_pWindow->Button(IDOK)->isEnabled() && m_pWindow->Button(IDCANCEL)->isEnabled();
}

void CQtUpdateView::RequestExit() {
  if (m_bEnding) return;
  m_bEnding = true;
  // A box or the chooser waits in its own loop: its safe answer (Cancel,
  // or OK where that is all it has) lets the session go on to the end.
  if (auto* pModal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) pModal->reject();
  if (!m_pWindow) return;
  m_loop.PostMessage(ExitRequestMessage(m_pWindow->Button(IDCANCEL)->isEnabled()));
}

void CQtUpdateView::FocusButton(int nId) {
  if (QPushButton* pButton = m_pWindow ? m_pWindow->Button(nId) : nullptr) pButton->setFocus(Qt::OtherFocusReason);
}

void CQtUpdateView::FocusWindow() {
  if (!m_pWindow) return;
  m_pWindow->activateWindow();
  m_pWindow->setFocus(Qt::OtherFocusReason);
}

int CQtUpdateView::MessageBox(const std::string& text, const std::string& caption, UINT nType) {
  if (m_bEnding) return (nType & MB_BUTTONS_MASK) == MB_OK ? IDOK : IDCANCEL;
  return ShowMessageBox(m_pWindow.get(), text, caption, nType);
}

int CQtUpdateView::ChoosePort(const std::vector<std::string>& entries, int nSel) {
  if (m_bEnding) return -1;
  CPortDialog dialog(entries, nSel, m_pWindow.get());
  return dialog.Run();
}

void CQtUpdateView::SetWaitCursor(bool bWait) {
  // Qt stacks override cursors; the session only switches one on and off.
  if (bWait == m_bWaitCursor) return;
  m_bWaitCursor = bWait;
  if (bWait) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

void CQtUpdateView::Beep(UINT /*nType*/) { QApplication::beep(); }
