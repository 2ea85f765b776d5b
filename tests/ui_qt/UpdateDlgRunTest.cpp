// The real update window run by the session through whole updates against
// the emulator's device library, driven by key and mouse events as a person
// drives it. Time is virtual, so a run takes milliseconds; Qt's events are
// handled on every pass of the session's pumps. The screenshots of the
// user's guide are taken here.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QtTestSupport.h"
#include "SessionFlags.h"
#include "SimLink.h"
#include "ports/PortTable.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"
#include "tools/loader-sim/Device.h"
#include "ui/qt/PortDialog.h"
#include "ui/qt/QtExitSignals.h"
#include "ui/qt/QtUpdateView.h"
#include "ui/qt/UpdateWindow.h"

namespace {

// The virtual-time loop of the session tests; each peek lets Qt handle its
// events first and then gives the test its turn.
class CQtVirtualLoop final : public IMessageLoop {
 public:
  void PostMessage(const Message& msg) override { inner.PostMessage(msg); }
  bool PeekMessage(Message& msg) override {
    QCoreApplication::processEvents();
    if (onTurn) onTurn();
    return inner.PeekMessage(msg);
  }
  void WaitMessage() override { inner.WaitMessage(); }
  bool SetTimer(UINT nId, UINT nPeriodMs) override { return inner.SetTimer(nId, nPeriodMs); }
  void KillTimer(UINT nId) override { inner.KillTimer(nId); }

  CVirtualMessageLoop inner;
  std::function<void()> onTurn;
};

QString Shown(UINT nId) { return QString::fromLatin1(LoadString(nId)).replace("\r\n", "\n"); }

void Screenshot(QWidget& widget, const char* pszName) {
  QDir().mkpath(QStringLiteral(UI_QT_SCREENSHOT_DIR));
  EXPECT_TRUE(widget.grab().save(QStringLiteral(UI_QT_SCREENSHOT_DIR "/%1.png").arg(pszName))) << pszName;
}

QWidget& FocusOf(QWidget& window) { return window.focusWidget() != nullptr ? *window.focusWidget() : window; }

void PressKey(QWidget& target, int nKey) {
  QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &press);
}

// One step of what the person does: when the window shows what when waits
// for, act; steps run in order.
struct Step {
  const char* name;
  std::function<bool(CUpdateWindow&)> when;
  std::function<void(CUpdateWindow&)> act;
};

// What the person answers in a modal box or the chooser; the text of every
// box is noted.
struct ModalAnswer {
  std::function<void(QMessageBox&)> box;
  std::function<void(CPortDialog&)> chooser;
};

class WholeUpdate : public ::testing::Test {
 protected:
  explicit WholeUpdate(const loadersim::DeviceOptions& options = DeviceOptionsFor(0)) : device(options) {
    ResetSessionFlags();
    ResetPortTable(g_portTable);
    dlg.m_bChoosePort = FALSE;  // as with -com1
    dlg.m_bMega128 = TRUE;      // the emulated class keeps its range above the release
    loop.inner.SetTimeLimit(std::int64_t{3600} * 1000);
    loop.onTurn = [this] { Turn(); };
    QObject::connect(&m_modalPoll, &QTimer::timeout, [this] { AnswerModal(); });
    m_modalPoll.start(5);
  }

  static loadersim::DeviceOptions DeviceOptionsFor(std::int64_t nPowerOnMs) {
    loadersim::DeviceOptions options;
    options.family = g_image.IsBinary() ? loadersim::Family::Binary : loadersim::Family::Text;
    options.expectedFlash = loadersim::ImageFlash(g_image);
    options.bPace = true;
    options.nPowerOnMs = nPowerOnMs;
    return options;
  }

  int Run(std::vector<Step> steps) {
    m_steps = std::move(steps);
    m_nStep = 0;
    const int nResult = dlg.DoModal();
    EXPECT_EQ(m_nStep, m_steps.size()) << "stuck before step "
                                       << (m_nStep < m_steps.size() ? m_steps[m_nStep].name : "-");
    return nResult;
  }

  bool FlashHoldsImage() const { return loadersim::CompareFlash(device.Flash(), g_image) == -1; }
  bool StatusIs(CUpdateWindow& window, const QString& text) { return window.Status()->text() == text; }
  bool Idle(CUpdateWindow& window) { return window.Button(IDOK)->isEnabled() && window.Button(IDCANCEL)->isEnabled(); }

  CQtVirtualLoop loop;
  CQtUpdateView view{loop};
  loadersim::CLoaderDevice device;
  CSimLink link{loop.inner, device};
  CUpdateDlg dlg{view, loop, link};
  ModalAnswer modal;
  std::vector<std::string> boxTexts;

 private:
  void Turn() {
    CUpdateWindow* pWindow = view.Window();
    if (pWindow == nullptr || !pWindow->isVisible() || m_nStep >= m_steps.size()) return;
    Step& step = m_steps[m_nStep];
    if (!step.when(*pWindow)) return;
    ++m_nStep;
    step.act(*pWindow);
  }

  void AnswerModal() {
    QWidget* pModal = QApplication::activeModalWidget();
    if (auto* pBox = dynamic_cast<QMessageBox*>(pModal); pBox != nullptr && pBox->isVisible()) {
      boxTexts.push_back(pBox->text().toStdString());
      if (modal.box) {
        modal.box(*pBox);
      } else {
        ADD_FAILURE() << "unexpected box: " << pBox->text().toStdString();
        pBox->reject();
      }
    } else if (auto* pChooser = dynamic_cast<CPortDialog*>(pModal); pChooser != nullptr && pChooser->isVisible()) {
      if (modal.chooser) {
        modal.chooser(*pChooser);
      } else {
        ADD_FAILURE() << "unexpected chooser";
        pChooser->reject();
      }
    }
  }

  std::vector<Step> m_steps;
  std::size_t m_nStep = 0;
  QTimer m_modalPoll;  // runs inside the boxes' own event loops
};

QRect Pixels(const dlg::Rect& rect) {
  return {dlg::DluToPixelsX(rect.x), dlg::DluToPixelsY(rect.y), dlg::DluToPixelsX(rect.cx), dlg::DluToPixelsY(rect.cy)};
}

void ExpectTemplateLayout(CUpdateWindow& window) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Update ") + QString::fromLatin1(g_image.name));
  EXPECT_EQ(window.size(), Pixels(dlg::UPDATE_DIALOG).size());
  EXPECT_FALSE(window.windowIcon().isNull());
  QLabel* pStatus = window.Status();
  EXPECT_EQ(pStatus->geometry(), Pixels(dlg::UPDATE_STATUS.rect));
  EXPECT_EQ(pStatus->alignment(), Qt::AlignCenter);
  EXPECT_EQ(pStatus->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(QFontInfo(pStatus->font()).pixelSize(), 20);
  EXPECT_TRUE(QFontInfo(pStatus->font()).bold());
  EXPECT_EQ(window.Button(IDOK)->text(), QStringLiteral("Next"));
  EXPECT_EQ(window.Button(IDOK)->geometry(), Pixels(dlg::UPDATE_NEXT.rect));
  EXPECT_TRUE(window.Button(IDOK)->isDefault());
  EXPECT_EQ(window.Button(IDCANCEL)->text(), QStringLiteral("Exit"));
  EXPECT_EQ(window.Button(IDCANCEL)->geometry(), Pixels(dlg::UPDATE_EXIT.rect));
}

// Two devices one after the other, as a technician works: the buttons at
// every stage, Enter on the focused Next for the second device, then a
// click on Exit.
TEST_F(WholeUpdate, TwoDevicesWithEnterThenExitByMouse) {
  bool bSawProgress = false;
  const std::vector<Step> steps = {
      {"connect prompt", [](CUpdateWindow& w) { return w.Status()->text().contains("Please connect"); },
       [](CUpdateWindow& w) {
         EXPECT_FALSE(w.Button(IDOK)->isEnabled());
         EXPECT_TRUE(w.Button(IDCANCEL)->isEnabled());
         Screenshot(w, "connecting");
       }},
      {"programming",
       [](CUpdateWindow& w) { return w.Status()->text().contains(" %") && !w.Status()->text().endsWith(" 0 %"); },
       [&](CUpdateWindow& w) {
         bSawProgress = true;
         EXPECT_FALSE(w.Button(IDOK)->isEnabled());
         EXPECT_FALSE(w.Button(IDCANCEL)->isEnabled());
         // Programming gives the window itself the keyboard focus, so Esc reaches it.
         EXPECT_EQ(w.focusWidget(), &w);
         EXPECT_EQ(QApplication::focusWidget(), &w);
         Screenshot(w, "programming");
       }},
      {"success", [this](CUpdateWindow& w) { return StatusIs(w, Shown(IDS_SUCCESS)); },
       [](CUpdateWindow& w) { Screenshot(w, "success"); }},
      {"first idle", [this](CUpdateWindow& w) { return Idle(w); },
       [this](CUpdateWindow& w) {
         EXPECT_EQ(w.Status()->text(), Shown(IDS_GREETING));
         EXPECT_EQ(w.focusWidget(), w.Button(IDOK));
         ExpectTemplateLayout(w);
         EXPECT_TRUE(FlashHoldsImage());
         Screenshot(w, "greeting");
         PressKey(*w.focusWidget(), Qt::Key_Return);
       }},
      {"second attempt runs", [](CUpdateWindow& w) { return !w.Button(IDOK)->isEnabled(); }, [](CUpdateWindow&) {}},
      {"second idle", [this](CUpdateWindow& w) { return Idle(w) && link.opens.size() == 2; },
       [](CUpdateWindow& w) { QTest::mouseClick(w.Button(IDCANCEL), Qt::LeftButton); }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_TRUE(bSawProgress);
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::Success);
  EXPECT_EQ(link.opens.size(), 2u);
  EXPECT_EQ(view.Window(), nullptr);
}

// Enter on a focused Exit presses Exit, not Next.
TEST_F(WholeUpdate, EnterOnTheFocusedExitClosesTheIdleWindow) {
  const std::vector<Step> steps = {
      {"idle", [this](CUpdateWindow& w) { return Idle(w); },
       [](CUpdateWindow& w) {
         w.Button(IDCANCEL)->setFocus(Qt::TabFocusReason);
         PressKey(*w.focusWidget(), Qt::Key_Enter);
       }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_EQ(link.opens.size(), 1u) << "no second attempt began";
}

class WholeUpdateLateDevice : public WholeUpdate {
 protected:
  WholeUpdateLateDevice() : WholeUpdate(DeviceOptionsFor(std::int64_t{24} * 3600 * 1000)) {}
};

// Esc while connecting is Exit: the attempt ends as aborted, the window
// stays; Esc in the idle window then changes nothing; the close box is Exit.
TEST_F(WholeUpdateLateDevice, EscWhileConnectingAbortsAndIsSwallowedWhenIdle) {
  const std::vector<Step> steps = {
      {"connecting", [](CUpdateWindow& w) { return w.Status()->text().contains("Connecting"); },
       [](CUpdateWindow& w) { PressKey(FocusOf(w), Qt::Key_Escape); }},
      {"aborted", [this](CUpdateWindow& w) { return Idle(w); },
       [](CUpdateWindow& w) {
         EXPECT_EQ(w.Status()->text(), Shown(IDS_ABORTED));
         Screenshot(w, "aborted");
         PressKey(w, Qt::Key_Escape);
       }},
      {"still idle after Esc", [this](CUpdateWindow& w) { return Idle(w); },
       [](CUpdateWindow& w) {
         EXPECT_TRUE(w.isVisible());
         w.close();
       }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::Aborted);
  EXPECT_EQ(link.opens.size(), 1u);
}

// Esc while programming stops the transfer between blocks; the window
// returns to its greeting without calling it a success.
TEST_F(WholeUpdate, EscWhileProgrammingAborts) {
  const std::vector<Step> steps = {
      {"programming", [this](CUpdateWindow& w) { return w.Status()->text().contains(" %") && device.WasWritten(); },
       [](CUpdateWindow& w) { PressKey(FocusOf(w), Qt::Key_Escape); }},
      {"idle", [this](CUpdateWindow& w) { return Idle(w); },
       [](CUpdateWindow& w) {
         EXPECT_EQ(w.Status()->text(), Shown(IDS_GREETING));
         QTest::mouseClick(w.Button(IDCANCEL), Qt::LeftButton);
       }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::Aborted);
  EXPECT_FALSE(FlashHoldsImage());
}

class WholeUpdateRefusingDevice : public WholeUpdate {
 protected:
  static loadersim::DeviceOptions Refusing() {
    loadersim::DeviceOptions options = DeviceOptionsFor(0);
    options.faults.refuseAt = {3};
    return options;
  }
  WholeUpdateRefusingDevice() : WholeUpdate(Refusing()) {}
};

// A programming error is a warning box captioned "Update"; afterwards the
// window offers the next device.
TEST_F(WholeUpdateRefusingDevice, RefusedBlockShowsAWarningBox) {
  modal.box = [](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Update"));
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    Screenshot(box, "error-box");
    PressKey(box, Qt::Key_Return);
  };
  const std::vector<Step> steps = {
      {"idle", [this](CUpdateWindow& w) { return Idle(w); },
       [](CUpdateWindow& w) { QTest::mouseClick(w.Button(IDCANCEL), Qt::LeftButton); }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_EQ(boxTexts, std::vector<std::string>{LoadString(IDS_ERR_NAK)});
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::ProgrammingError);
}

// A port that does not open: the warning with Retry and Cancel; Retry shows
// the chooser with the last port preselected; Cancel ends the program.
TEST_F(WholeUpdate, PortThatDoesNotOpenOffersRetryWithTheChooser) {
  link.bOpenSucceeds = FALSE;
  int nBoxes = 0;
  modal.box = [&](QMessageBox& box) {
    EXPECT_EQ(box.text(), QString::fromLatin1(LoadString(IDS_PORT_IN_USE)));
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Retry | QMessageBox::Cancel);
    if (++nBoxes == 1) {
      Screenshot(box, "port-in-use");
      box.button(QMessageBox::Retry)->click();
    } else {
      PressKey(box, Qt::Key_Escape);
    }
  };
  modal.chooser = [](CPortDialog& chooser) {
    EXPECT_EQ(chooser.Combo()->currentIndex(), 0);
    EXPECT_EQ(chooser.Combo()->count(), PortRowsInUse(g_portTable));
    chooser.Combo()->setCurrentIndex(2);
    Screenshot(chooser, "chooser");
    PressKey(*chooser.focusWidget(), Qt::Key_Return);
  };
  EXPECT_EQ(Run({}), IDCANCEL);
  EXPECT_EQ(nBoxes, 2);
  ASSERT_EQ(link.opens.size(), 2u);
  EXPECT_EQ(link.opens[1].nPort, g_portTable[2].nPort);
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::PortNotOpened);
}

// SIGTERM, SIGHUP and Ctrl-C act as Exit: raised in this process in each
// phase, the window winds down as Exit (or Esc where Exit is off) would end
// it, and the port is closed when the window is gone.
struct SignalCase {
  const char* name;
  int nSignal;
  std::int64_t nPowerOnMs;  // the device answers late: the connect wait lasts
  std::function<bool(CUpdateWindow&, const CSimLink&, const loadersim::CLoaderDevice&)> when;
  UpdateOutcome outcome;
};

void PrintTo(const SignalCase& c, std::ostream* pOut) { *pOut << c.name; }

class ExitSignal : public WholeUpdate, public ::testing::WithParamInterface<SignalCase> {
 protected:
  ExitSignal() : WholeUpdate(DeviceOptionsFor(GetParam().nPowerOnMs)) {}
  CQtExitSignals exitSignals{[this] { view.RequestExit(); }};
};

bool IdleAfterFirst(CUpdateWindow& w, const CSimLink& link, const loadersim::CLoaderDevice&) {
  return w.Button(IDOK)->isEnabled() && w.Button(IDCANCEL)->isEnabled() && link.opens.size() == 1;
}

const SignalCase SIGNAL_CASES[] = {
    {"IdleAfterSuccess", SIGTERM, 0, IdleAfterFirst, UpdateOutcome::Success},
    {"ConnectPrompt", SIGTERM, std::int64_t{24} * 3600 * 1000,
     [](CUpdateWindow& w, const CSimLink&, const loadersim::CLoaderDevice&) {
       return w.Status()->text().contains("Please connect");
     },
     UpdateOutcome::Aborted},
    {"HangupWhileProgramming", SIGHUP, 0,
     [](CUpdateWindow& w, const CSimLink&, const loadersim::CLoaderDevice& device) {
       return w.Status()->text().contains(" %") && device.WasWritten();
     },
     UpdateOutcome::Aborted},
    {"InterruptWhileIdle", SIGINT, 0, IdleAfterFirst, UpdateOutcome::Success},
};

TEST_P(ExitSignal, EndsTheWindowAsExitDoes) {
  ASSERT_TRUE(exitSignals.Active());
  const SignalCase& c = GetParam();
  const std::vector<Step> steps = {
      {c.name, [&](CUpdateWindow& w) { return c.when(w, link, device); },
       [&](CUpdateWindow&) { std::raise(c.nSignal); }},
  };
  EXPECT_EQ(Run(steps), IDCANCEL);
  EXPECT_EQ(dlg.Outcome(), c.outcome);
  EXPECT_EQ(link.opens.size(), 1u) << "no further attempt began";
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(view.Window(), nullptr);
  if (c.outcome == UpdateOutcome::Aborted) {
    EXPECT_FALSE(FlashHoldsImage());
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, ExitSignal, ::testing::ValuesIn(SIGNAL_CASES),
                         [](const ::testing::TestParamInfo<SignalCase>& caseInfo) { return caseInfo.param.name; });

// A signal while the Retry/Cancel box waits answers it with Cancel: no
// chooser, no second try, the program ends.
class ExitSignalInBox : public WholeUpdate {
 protected:
  CQtExitSignals exitSignals{[this] { view.RequestExit(); }};
};

TEST_F(ExitSignalInBox, CancelsTheRetryBox) {
  ASSERT_TRUE(exitSignals.Active());
  link.bOpenSucceeds = FALSE;
  bool bRaised = false;
  modal.box = [&](QMessageBox&) {
    if (!std::exchange(bRaised, true)) std::raise(SIGTERM);
  };
  EXPECT_EQ(Run({}), IDCANCEL);
  EXPECT_EQ(boxTexts.size(), 1u) << "the box was not answered by the signal";
  EXPECT_EQ(link.opens.size(), 1u);
  EXPECT_EQ(dlg.Outcome(), UpdateOutcome::PortNotOpened);
}

}  // namespace
