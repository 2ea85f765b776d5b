#include "ui/qt/UpdateWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "platform/loop/MessageLoop.h"
#include "platform/system/Message.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "ui/qt/IconOrigin.h"
#include "ui/qt/QtSupport.h"

namespace {

QPushButton* MakeButton(QWidget* pParent, const dlg::ControlTemplate& control) {
  auto* pButton = new QPushButton(QString::fromLatin1(control.text), pParent);
  pButton->setGeometry(PixelRect(control.rect));
  return pButton;
}

}  // namespace

CUpdateWindow::CUpdateWindow(IMessageLoop& loop)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_loop(loop),
      m_pStatus(new QLabel(this)),
      m_pNext(MakeButton(this, dlg::UPDATE_NEXT)),
      m_pExit(MakeButton(this, dlg::UPDATE_EXIT)) {
  setFixedSize(dlg::DluToPixelsX(dlg::UPDATE_DIALOG.cx), dlg::DluToPixelsY(dlg::UPDATE_DIALOG.cy));

  m_pStatus->setObjectName(QStringLiteral("status"));
  m_pStatus->setGeometry(PixelRect(dlg::UPDATE_STATUS.rect));
  m_pStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_pStatus->setLineWidth(2);
  m_pStatus->setAlignment(Qt::AlignCenter);
  m_pStatus->setTextFormat(Qt::PlainText);

  m_pNext->setObjectName(QStringLiteral("next"));
  m_pNext->setDefault(true);
  m_pNext->setEnabled(false);  // the session enables it once it is ready
  m_pExit->setObjectName(QStringLiteral("exit"));

  connect(m_pNext, &QPushButton::clicked, this, [this] { m_loop.PostMessage(Message{WM_COMMAND, IDOK, 0}); });
  connect(m_pExit, &QPushButton::clicked, this, [this] { m_loop.PostMessage(Message{WM_COMMAND, IDCANCEL, 0}); });
  // A focused button would take Enter and Esc for itself.
  m_pNext->installEventFilter(this);
  m_pExit->installEventFilter(this);
}

QPushButton* CUpdateWindow::Button(int nId) const {
  if (nId == IDOK) return m_pNext;
  if (nId == IDCANCEL) return m_pExit;
  return nullptr;
}

void CUpdateWindow::SetIcon(const QPixmap& icon) {
  m_icon = icon;
  setWindowIcon(QIcon(icon));
}

bool CUpdateWindow::PostKey(const QKeyEvent& key, const QObject* pTarget) {
  // Alt combinations are system keys, not the dialog's.
  if (key.modifiers() & Qt::AltModifier) return false;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // As a dialog does: Enter presses the button that has the focus, and
      // the default button (Next) only when no button has it.
      if (pTarget == m_pExit || pTarget == m_pNext) {
        const auto nId = static_cast<WPARAM>(pTarget == m_pExit ? IDCANCEL : IDOK);
        m_loop.PostMessage(Message{WM_COMMAND, nId, 0});
      } else {
        m_loop.PostMessage(Message{WM_KEYDOWN, VK_RETURN, 0});
      }
      return true;
    case Qt::Key_Escape:
      m_loop.PostMessage(Message{WM_KEYDOWN, VK_ESCAPE, 0});
      return true;
    default:
      return false;
  }
}

void CUpdateWindow::keyPressEvent(QKeyEvent* pEvent) {
  if (!PostKey(*pEvent, this)) QDialog::keyPressEvent(pEvent);
}

bool CUpdateWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::KeyPress && PostKey(*static_cast<QKeyEvent*>(pEvent), pWatched)) return true;
  return QDialog::eventFilter(pWatched, pEvent);
}

void CUpdateWindow::closeEvent(QCloseEvent* pEvent) {
  // The close box asks; the session answers, perhaps after a running
  // update has wound down.
  m_loop.PostMessage(Message{WM_COMMAND, IDCANCEL, 0});
  pEvent->ignore();
}

void CUpdateWindow::paintEvent(QPaintEvent* pEvent) {
  if (!isMinimized() || m_icon.isNull()) {
    QDialog::paintEvent(pEvent);
    return;
  }
  QPainter painter(this);
  const QSize iconSize = m_icon.deviceIndependentSize().toSize();
  const IconOrigin origin = CenteredIconOrigin(width(), height(), iconSize.width(), iconSize.height());
  painter.drawPixmap(origin.x, origin.y, m_icon);
}
