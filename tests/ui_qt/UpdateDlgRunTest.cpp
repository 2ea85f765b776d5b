// The real update window run by the session, as the program runs it.
#include <QFontInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>

#include "QtTestSupport.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "serial/SerialLink.h"
#include "session/UpdateDlg.h"
#include "ui/qt/QtUpdateView.h"
#include "ui/qt/UpdateWindow.h"

namespace {

// One binary record: its address and 130 data words.
const std::array<std::uint16_t, 1 + BINARY_RECORD_DATA> kRecords{};
const FirmwareImage kTestImage{"KV-TEST01", IMAGE_KIND_BINARY, 0, 1, kRecords.data()};

// Notes every message the session takes from the loop.
class CRecordingLoop final : public IMessageLoop {
 public:
  explicit CRecordingLoop(IMessageLoop& inner) : m_inner(inner) {}
  void PostMessage(const Message& msg) override { m_inner.PostMessage(msg); }
  bool PeekMessage(Message& msg) override {
    if (!m_inner.PeekMessage(msg)) return false;
    taken.push_back(msg);
    return true;
  }
  void WaitMessage() override { m_inner.WaitMessage(); }
  bool SetTimer(UINT nId, UINT nPeriodMs) override { return m_inner.SetTimer(nId, nPeriodMs); }
  void KillTimer(UINT nId) override { m_inner.KillTimer(nId); }

  std::vector<Message> taken;

 private:
  IMessageLoop& m_inner;
};

bool Taken(const std::vector<Message>& taken, const Message& msg) {
  return std::find(taken.begin(), taken.end(), msg) != taken.end();
}

QRect Pixels(const dlg::Rect& rect) {
  return {dlg::DluToPixelsX(rect.x), dlg::DluToPixelsY(rect.y), dlg::DluToPixelsX(rect.cx), dlg::DluToPixelsY(rect.cy)};
}

TEST(UpdateDlgRun, IdleWindowShowsTheGreetingIgnoresEscAndEndsOnExit) {
  IFrontEnd& frontEnd = TheFrontEnd();
  auto& view = dynamic_cast<CQtUpdateView&>(frontEnd.View());
  CRecordingLoop loop(frontEnd.Loop());
  CClosedLink link;
  CUpdateDlg dlg(view, loop, link, kTestImage);
  dlg.m_bChoosePort = FALSE;

  bool bChecked = false;
  bool bStillOpenAfterEsc = false;
  auto afterEsc = [&] {
    CUpdateWindow* pWindow = view.Window();
    bStillOpenAfterEsc = pWindow != nullptr && pWindow->isVisible();
    if (pWindow != nullptr) pWindow->Button(IDCANCEL)->click();
  };
  auto checkIdle = [&](CUpdateWindow& window) {
    bChecked = true;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Update KV-TEST01"));
    EXPECT_EQ(window.size(), Pixels(dlg::kUpdateDialog).size());
    EXPECT_FALSE(window.windowIcon().isNull());

    QLabel* pStatus = window.Status();
    EXPECT_EQ(pStatus->text(), QString::fromLatin1(LoadString(IDS_GREETING)).replace("\r\n", "\n"));
    EXPECT_EQ(pStatus->geometry(), Pixels(dlg::kUpdateStatus.rect));
    EXPECT_EQ(pStatus->alignment(), Qt::AlignCenter);
    EXPECT_EQ(pStatus->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(QFontInfo(pStatus->font()).pixelSize(), 20);
    EXPECT_TRUE(QFontInfo(pStatus->font()).bold());

    QPushButton* pNext = window.Button(IDOK);
    QPushButton* pExit = window.Button(IDCANCEL);
    EXPECT_EQ(pNext->text(), QStringLiteral("Next"));
    EXPECT_EQ(pNext->geometry(), Pixels(dlg::kUpdateNext.rect));
    EXPECT_TRUE(pNext->isDefault());
    EXPECT_EQ(window.focusWidget(), pNext);
    EXPECT_EQ(pExit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(pExit->geometry(), Pixels(dlg::kUpdateExit.rect));
    EXPECT_TRUE(pExit->isEnabled());

    EXPECT_TRUE(window.grab().save(QStringLiteral(UI_QT_SCREENSHOT)));

    // Esc in idle: the session takes it and the window stays. Give a wrong
    // close time to happen before looking.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.focusWidget(), &esc);
    QTimer::singleShot(300, afterEsc);
  };

  // The session is idle once it has enabled Next and handed it the focus.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CUpdateWindow* pWindow = view.Window();
    if (pWindow == nullptr || !pWindow->Button(IDOK)->isEnabled()) return;
    poll.stop();
    checkIdle(*pWindow);
  });
  poll.start(10);

  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(bChecked);
  EXPECT_TRUE(bStillOpenAfterEsc);
  EXPECT_TRUE(Taken(loop.taken, Message{WM_KEYDOWN, VK_ESCAPE, 0}));
  EXPECT_TRUE(Taken(loop.taken, Message{WM_COMMAND, IDCANCEL, 0}));
  EXPECT_EQ(view.Window(), nullptr);
  EXPECT_FALSE(view.IsVisible());
}

}  // namespace
