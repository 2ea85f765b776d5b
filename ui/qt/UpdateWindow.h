// The update window, dialog 102: the big status text and the Next and Exit
// buttons. It decides nothing itself: clicks, Enter, Esc and the close box go
// to the session as messages posted to its loop; Enter on a focused button
// goes as that button's command, as a dialog manager sends it.
#pragma once

#include <QDialog>
#include <QPixmap>

class IMessageLoop;
class QLabel;
class QPushButton;

class CUpdateWindow final : public QDialog {
 public:
  explicit CUpdateWindow(IMessageLoop& loop);

  QLabel* Status() const { return m_pStatus; }
  // IDOK: Next, IDCANCEL: Exit; nullptr for any other id.
  QPushButton* Button(int nId) const;
  void SetIcon(const QPixmap& icon);

  // Esc would end a QDialog here; only the session ends this window.
  void reject() override {}

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void closeEvent(QCloseEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  // Posts Esc as WM_KEYDOWN, Enter as the command of the focused button
  // (pTarget) or as WM_KEYDOWN for the default one; false for other keys.
  bool PostKey(const QKeyEvent& key, const QObject* pTarget);

  IMessageLoop& m_loop;
  QLabel* m_pStatus;
  QPushButton* m_pNext;
  QPushButton* m_pExit;
  QPixmap m_icon;
};
