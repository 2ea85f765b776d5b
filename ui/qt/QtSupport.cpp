#include "ui/qt/QtSupport.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/system/Message.h"
#include "session/UpdateView.h"

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QString ToDisplayText(const std::string& text) {
  return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QRect PixelRect(const dlg::Rect& rect) {
  return {dlg::DluToPixelsX(rect.x), dlg::DluToPixelsY(rect.y), dlg::DluToPixelsX(rect.cx), dlg::DluToPixelsY(rect.cy)};
}

namespace {

QMessageBox::Icon IconOf(UINT nType) {
  switch (nType & MB_ICON_MASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int ShowMessageBox(QWidget* pParent, const std::string& text, const std::string& caption, UINT nType) {
  QMessageBox box(pParent);
  box.setWindowTitle(ToQString(caption));
  QString body = ToDisplayText(text);
  // The leading empty lines place a text low in the status box; a box
  // would only show them as a gap above the text.
  while (body.startsWith(u'\n')) body.remove(0, 1);
  box.setTextFormat(Qt::PlainText);
  box.setText(body);
  box.setIcon(IconOf(nType));

  if ((nType & MB_BUTTONS_MASK) == MB_RETRYCANCEL) {
    QPushButton* pRetry = box.addButton(QMessageBox::Retry);
    QPushButton* pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pRetry);
    box.setEscapeButton(pCancel);
    box.exec();
    return box.clickedButton() == pRetry ? IDRETRY : IDCANCEL;
  }
  if ((nType & MB_BUTTONS_MASK) == MB_OKCANCEL) {
    QPushButton* pOk = box.addButton(QMessageBox::Ok);
    QPushButton* pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pCancel);  // Enter must not agree to what the box warns of
    box.setEscapeButton(pCancel);
    box.exec();
    return box.clickedButton() == pOk ? IDOK : IDCANCEL;
  }
  // A box with only OK answers OK however it is closed, Esc included.
  QPushButton* pOk = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(pOk);
  box.setEscapeButton(pOk);
  box.exec();
  return IDOK;
}
