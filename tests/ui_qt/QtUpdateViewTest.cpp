#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "QtTestSupport.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "ui/qt/QtMessageLoop.h"
#include "ui/qt/QtUpdateView.h"
#include "ui/qt/UpdateWindow.h"

namespace {

class QtUpdateViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.Create();
    view.Show();
    pWindow = view.Window();
    ASSERT_NE(pWindow, nullptr);
    Drain(loop);
  }
  void TearDown() override { view.Destroy(); }

  CQtMessageLoop loop;
  CQtUpdateView view{loop};
  CUpdateWindow* pWindow = nullptr;
};

TEST_F(QtUpdateViewTest, ButtonsPostTheirCommands) {
  // Next starts disabled: a click on it then must not reach the session.
  EXPECT_FALSE(pWindow->Button(IDOK)->isEnabled());
  pWindow->Button(IDOK)->click();
  EXPECT_TRUE(Drain(loop).empty());

  for (const int nId : {IDOK, IDCANCEL}) {
    view.EnableButton(nId, true);
    pWindow->Button(nId)->click();
    EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_COMMAND, static_cast<WPARAM>(nId), 0}})) << nId;
  }
}

// Esc belongs to the session wherever the focus is; Enter presses the
// focused button, or the default one when no button has the focus. Neither
// closes the window by itself.
TEST_F(QtUpdateViewTest, EnterPressesTheFocusedButtonAndEscGoesToTheSession) {
  view.EnableButton(IDOK, true);
  const Message ESC{WM_KEYDOWN, VK_ESCAPE, 0};
  struct Case {
    const char* name;
    QWidget* pFocus;
    Message enter;
  };
  const Case cases[] = {
      {"window", pWindow, Message{WM_KEYDOWN, VK_RETURN, 0}},
      {"next", pWindow->Button(IDOK), Message{WM_COMMAND, IDOK, 0}},
      {"exit", pWindow->Button(IDCANCEL), Message{WM_COMMAND, IDCANCEL, 0}},
  };
  for (const Case& c : cases) {
    c.pFocus->setFocus(Qt::TabFocusReason);
    for (const auto& [nKey, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
                                          std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
      QKeyEvent press(QEvent::KeyPress, nKey, modifiers);
      QCoreApplication::sendEvent(c.pFocus, &press);
      EXPECT_EQ(Drain(loop), (std::vector<Message>{nKey == Qt::Key_Escape ? ESC : c.enter}))
          << c.name << " key " << nKey;
      EXPECT_TRUE(view.IsVisible());
    }
  }
}

TEST_F(QtUpdateViewTest, CloseBoxAsksTheSessionAndTheWindowStays) {
  EXPECT_FALSE(pWindow->close());
  EXPECT_TRUE(view.IsVisible());
  EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_COMMAND, IDCANCEL, 0}}));
}

TEST_F(QtUpdateViewTest, StatusShowsLinesAndKeepsLeadingEmptyOnes) {
  view.SetStatusText("\r\n\r\nUpdate was succesful.");
  EXPECT_EQ(pWindow->Status()->text(), QStringLiteral("\n\nUpdate was succesful."));
  view.SetStatusText("A\r\n\r\nB");
  EXPECT_EQ(pWindow->Status()->text(), QStringLiteral("A\n\nB"));
}

TEST_F(QtUpdateViewTest, StatusFontFallsBackFromArialToLiberationSans) {
  view.SetStatusFont(FontDesc{20, 700, "Arial"});
  const QFont font = pWindow->Status()->font();
  EXPECT_EQ(font.pixelSize(), 20);
  EXPECT_EQ(font.weight(), QFont::Bold);
  const QString family = QFontInfo(font).family();
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) {
    EXPECT_EQ(family, QStringLiteral("Arial"));
  } else if (QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"))) {
    EXPECT_EQ(family, QStringLiteral("Liberation Sans"));
  }
}

TEST_F(QtUpdateViewTest, WaitCursorStaysBalanced) {
  view.SetWaitCursor(true);
  view.SetWaitCursor(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  view.SetWaitCursor(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Destroying the window gives the cursor back too.
  view.SetWaitCursor(true);
  view.Destroy();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(view.IsVisible());
}

struct BoxCase {
  const char* name;
  UINT nType;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
  // What the person does: press a button, or Esc when none is given.
  QMessageBox::StandardButton press;
  int nAnswer;
};

void PrintTo(const BoxCase& c, std::ostream* pOut) { *pOut << c.name; }

class QtMessageBoxTest : public QtUpdateViewTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(QtMessageBoxTest, ShowsTheStyleAndAnswers) {
  const BoxCase& c = GetParam();
  bool bSeen = false;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    bSeen = true;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Update"));
    // Leading empty lines go, the empty line inside stays.
    EXPECT_EQ(box.text(), QStringLiteral("No connection.\n\nPress 'Next'."));
    EXPECT_EQ(box.icon(), c.icon);
    EXPECT_EQ(box.standardButtons(), c.buttons);
    EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton);
    if (c.press == QMessageBox::NoButton) {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(&box, &esc);
    } else {
      box.button(c.press)->click();
    }
  });
  EXPECT_EQ(view.MessageBox("\r\n\r\nNo connection.\r\n\r\nPress 'Next'.", LoadString(AFX_IDS_APP_TITLE), c.nType),
            c.nAnswer);
  EXPECT_TRUE(bSeen);
}

const QMessageBox::StandardButtons RETRY_CANCEL = QMessageBox::Retry | QMessageBox::Cancel;

INSTANTIATE_TEST_SUITE_P(Styles, QtMessageBoxTest,
                         ::testing::Values(BoxCase{"ErrorOk", MB_OK | MB_ICONERROR, QMessageBox::Critical,
                                                   QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
                                           BoxCase{"InformationEscIsOk", MB_OK | MB_ICONINFORMATION,
                                                   QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
                                                   QMessageBox::NoButton, IDOK},
                                           BoxCase{"Retry", MB_RETRYCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning,
                                                   RETRY_CANCEL, QMessageBox::Retry, QMessageBox::Retry, IDRETRY},
                                           BoxCase{"Cancel", MB_RETRYCANCEL | MB_ICONWARNING, QMessageBox::Warning,
                                                   RETRY_CANCEL, QMessageBox::Retry, QMessageBox::Cancel, IDCANCEL},
                                           BoxCase{"EscIsCancel", MB_RETRYCANCEL | MB_ICONERROR, QMessageBox::Critical,
                                                   RETRY_CANCEL, QMessageBox::Retry, QMessageBox::NoButton, IDCANCEL}),
                         [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

}  // namespace
