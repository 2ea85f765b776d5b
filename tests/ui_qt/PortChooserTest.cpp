#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "QtTestSupport.h"
#include "res/DialogTemplates.h"
#include "ui/qt/PortDialog.h"
#include "ui/qt/QtMessageLoop.h"
#include "ui/qt/QtUpdateView.h"

namespace {

const std::vector<std::string> PORTS = {"Communication Port (COM1)", "ttyUSB0", "ttyS4"};

QPushButton* FindButton(QWidget& dialog, const char* text) {
  for (QPushButton* pButton : dialog.findChildren<QPushButton*>()) {
    if (pButton->text() == QLatin1String(text)) return pButton;
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}

class PortChooserTest : public ::testing::Test {
 protected:
  CQtMessageLoop loop;
  CQtUpdateView view{loop};
};

TEST_F(PortChooserTest, ListsTheEntriesAndPreselectsAValidIndexOnly) {
  struct Case {
    int nSel;
    int nShown;
  };
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{-1, -1}, Case{3, -1}, Case{-7, -1}}) {
    WhenModal<CPortDialog>([&](CPortDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update - choose serial interface"));
      EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
      QComboBox* pCombo = dialog.Combo();
      EXPECT_FALSE(pCombo->isEditable());
      EXPECT_EQ(pCombo->count(), 3);
      for (int i = 0; i < std::min(pCombo->count(), 3); ++i) EXPECT_EQ(pCombo->itemText(i).toStdString(), PORTS[i]);
      EXPECT_EQ(pCombo->currentIndex(), c.nShown) << "nSel " << c.nSel;
      QLabel* pPortLabel = nullptr;
      for (QLabel* pLabel : dialog.findChildren<QLabel*>()) {
        if (pLabel->buddy() == pCombo) pPortLabel = pLabel;
      }
      ASSERT_NE(pPortLabel, nullptr);
      // "Serial &Port:" ends where its cell ends, next to the field.
      EXPECT_TRUE(pPortLabel->alignment().testFlag(Qt::AlignRight));
      const dlg::Rect& cell = dlg::PORT_LABEL.rect;
      EXPECT_EQ(pPortLabel->geometry().right() + 1, dlg::DluToPixelsX(cell.x + cell.cx));
      // A preselection is taken as it stands; otherwise pick the last one.
      if (c.nShown < 0) pCombo->setCurrentIndex(2);
      FindButton(dialog, "OK")->click();
    });
    EXPECT_EQ(view.ChoosePort(PORTS, c.nSel), c.nShown < 0 ? 2 : c.nShown) << "nSel " << c.nSel;
  }
}

// OK with nothing chosen warns and keeps the chooser open; with nothing to
// choose from only Cancel ends it.
TEST_F(PortChooserTest, OkWithoutAChoiceWarnsAndStaysOpen) {
  struct Case {
    std::vector<std::string> entries;
    int nSel;
    int nAnswer;
  };
  for (const Case& c : {Case{PORTS, -1, 1}, Case{{}, 0, -1}}) {
    bool bWarned = false;
    WhenModal<CPortDialog>([&](CPortDialog& dialog) {
      WhenModal<QMessageBox>([&](QMessageBox& box) {
        bWarned = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Update"));
        EXPECT_EQ(box.text(), QStringLiteral("You have to select a Communication Port !"));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        box.button(QMessageBox::Ok)->click();
      });
      FindButton(dialog, "OK")->click();
      EXPECT_TRUE(bWarned);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), dialog.Combo());
      if (c.nAnswer >= 0) {
        dialog.Combo()->setCurrentIndex(c.nAnswer);
        FindButton(dialog, "OK")->click();
      } else {
        FindButton(dialog, "Cancel")->click();
      }
    });
    EXPECT_EQ(view.ChoosePort(c.entries, c.nSel), c.nAnswer) << c.entries.size() << " entries";
    EXPECT_TRUE(bWarned);
  }
}

TEST_F(PortChooserTest, CancelAndEscAnswerMinusOneDespiteAPreselection) {
  for (const bool bEsc : {false, true}) {
    WhenModal<CPortDialog>([&](CPortDialog& dialog) {
      if (bEsc) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.Combo(), &esc);
      } else {
        FindButton(dialog, "Cancel")->click();
      }
    });
    EXPECT_EQ(view.ChoosePort(PORTS, 1), -1) << (bEsc ? "Esc" : "Cancel");
  }
}

}  // namespace
