#include "ui/qt/QtFrontEnd.h"

#include <QApplication>

#include "res/Resource.h"
#include "res/StringTable.h"
#include "ui/qt/QtExitSignals.h"
#include "ui/qt/QtMessageLoop.h"
#include "ui/qt/QtUpdateView.h"

namespace {

class CQtFrontEnd final : public IFrontEnd {
 public:
  CQtFrontEnd(int& argc, char** argv, bool bCatchExitSignals) : m_app(argc, argv), m_view(m_loop) {
    if (bCatchExitSignals) m_pSignals = std::make_unique<CQtExitSignals>([this] { m_view.RequestExit(); });
    // Only the application name: a display name would be appended to every
    // window title ("Update KV-TEST01 — Update"). The display name reads
    // the same through applicationDisplayName() all the same.
    QApplication::setApplicationName(QString::fromLatin1(LoadString(AFX_IDS_APP_TITLE)));
    // The session ends the program, not Qt's count of open windows: a box
    // shown before the window would otherwise quit on closing.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  // Declared first: the application outlives the loop and the window.
  QApplication m_app;
  CQtMessageLoop m_loop;
  CQtUpdateView m_view;
  std::unique_ptr<CQtExitSignals> m_pSignals;  // goes first: it calls the view
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateQtFrontEnd(int& argc, char** argv, bool bCatchExitSignals) {
  return std::make_unique<CQtFrontEnd>(argc, argv, bCatchExitSignals);
}
