// A line that is gone (a pulled adapter, a server switched off) in every
// phase of an attempt, in virtual time: the attempt ends within a second,
// as a lost line, with Next and Exit offered; Next opens the port again.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "SimSession.h"
#include "TestImages.h"
#include "image/SampleImages.h"

namespace {

// In front of the emulator's link: the test loses the line as the real
// link does when its reader or writer meets a hang-up, closed at once, its
// writes going nowhere and the window woken. A device that stays gone
// refuses the opens that follow.
class CLosableLink final : public ISerialLink {
 public:
  CLosableLink(CVirtualMessageLoop& loop, ISerialLink& inner) : m_loop(loop), m_inner(inner) {}

  void Lose() {
    if (m_bLost || !m_inner.IsOpen()) return;
    m_bLost = TRUE;
    m_bGone = bStaysGone;
    nLostAtMs = m_loop.NowMs();
    m_inner.StopThreads();  // the device hears nothing more
    if (m_pOwner != nullptr) m_pOwner->PostMessage(Message{WM_SERIAL_RX, 0, static_cast<LPARAM>(m_nPort)});
  }

  BOOL Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow,
            std::uint32_t dwEventMask) override {
    if (nLostAtMs >= 0) ++nOpensAfterLoss;
    m_bLost = FALSE;
    if (m_bGone) return FALSE;
    m_pOwner = pOwner;
    m_nPort = nPort;
    return m_inner.Open(pOwner, nPort, nBaud, cParity, nDataBits, nStopBits, nFlow, dwEventMask);
  }
  BOOL StartThreads(int nMask) override { return m_bLost ? FALSE : m_inner.StartThreads(nMask); }
  BOOL IsOpen() const override { return !m_bLost && m_inner.IsOpen(); }
  void StopThreads() override { m_inner.StopThreads(); }
  void Close() override { m_inner.Close(); }
  void SetRts(BOOL bOn) override {
    if (!m_bLost) m_inner.SetRts(bOn);
  }
  void Purge() override { m_inner.Purge(); }
  int Write(const std::uint8_t* pData, int n) override {
    if (m_bLost) return 0;
    const int nQueued = m_inner.Write(pData, n);
    if (loseOn && loseOn(std::string_view(reinterpret_cast<const char*>(pData), static_cast<std::size_t>(n)))) {
      loseOn = nullptr;
      m_loop.ScheduleAfter(LOSS_AFTER_WRITE_MS, [this] { Lose(); });  // while the answer is awaited
    }
    return nQueued;
  }
  BOOL ReadByte(std::uint8_t& byte) override { return m_inner.ReadByte(byte); }
  BOOL IsLinePaced() const override { return m_inner.IsLinePaced(); }
  BOOL LineLost() const override { return m_bLost; }
  std::string LineLostReason() const override { return m_bLost ? "Input/output error" : ""; }

  void ComeBack() { m_bGone = FALSE; }

  static constexpr std::int64_t LOSS_AFTER_WRITE_MS = 5;
  // Told of every write; the line is lost shortly after the first for which it is true.
  std::function<bool(std::string_view)> loseOn;
  BOOL bStaysGone = FALSE;
  std::int64_t nLostAtMs = -1;
  int nOpensAfterLoss = 0;

 private:
  CVirtualMessageLoop& m_loop;
  ISerialLink& m_inner;
  IMessageLoop* m_pOwner = nullptr;
  int m_nPort = 0;
  BOOL m_bLost = FALSE;
  BOOL m_bGone = FALSE;
};

// The emulator's session, its window holding the losable link.
struct LostLineSession {
  explicit LostLineSession(const FirmwareImage& image, std::int64_t nPowerOnMs = 0)
      : device(WithPowerOn(image, nPowerOnMs)),
        simLink(loop, device),
        link(loop, simLink),
        dlg(view, loop, link, image) {
    ResetSessionFlags();
    ResetPortTable(g_portTable);
    dlg.m_bChoosePort = FALSE;
    dlg.m_nPortIndex = 0;
    simLink.bPaced = TRUE;
    loop.SetTimeLimit(std::int64_t{3600} * 1000);
  }

  static loadersim::DeviceOptions WithPowerOn(const FirmwareImage& image, std::int64_t nPowerOnMs) {
    loadersim::DeviceOptions options = DeviceFor(image);
    options.nPowerOnMs = nPowerOnMs;
    return options;
  }

  void When(const std::function<bool()>& condition, const std::function<void()>& action) {
    RunWhen(loop, condition, action);
  }

  // Runs attempts until the line was lost and the window offers Next again;
  // notes when, and how it then stood. Then Exit, or Next for bNextAfter.
  void RunUntilOffered(bool bNextAfter = false) {
    When([this] { return link.nLostAtMs >= 0 && view.bNextEnabled; },
         [this, bNextAfter] {
           nOfferedAtMs = loop.NowMs();
           bExitOffered = view.bExitEnabled;
           statusThen = view.Status();
           if (!bNextAfter) {
             loop.PostMessage(EXIT_BUTTON);
             return;
           }
           loop.PostMessage(NEXT_BUTTON);
           When([this] { return !view.bNextEnabled; },
                [this] { When([this] { return view.bNextEnabled; }, [this] { loop.PostMessage(EXIT_BUTTON); }); });
         });
    // A window that closes instead of offering Next ends the run too.
    dlg.DoModal();
  }

  bool BoxShown(UINT nId) const {
    return std::any_of(view.boxes.begin(), view.boxes.end(),
                       [nId](const CScriptedView::Box& box) { return box.text == LoadString(nId); });
  }

  CVirtualMessageLoop loop;
  CScriptedView view;
  loadersim::CLoaderDevice device;
  CSimLink simLink;
  CLosableLink link;
  CUpdateDlg dlg;
  std::int64_t nOfferedAtMs = -1;
  bool bExitOffered = false;
  std::string statusThen;
};

bool Has(std::string_view written, std::string_view what) { return written.find(what) != std::string_view::npos; }

// The text family's checksum request, ":02" AAAA "21" CCCC.
bool IsChecksumRequest(std::string_view written) {
  const std::size_t at = written.find(":02");
  return at != std::string_view::npos && written.substr(at + 7, 2) == "21";
}

struct PhaseCase {
  const char* pszPhase;
  bool bText;
  // Written bytes after which the line goes; null: at nLoseAtMs.
  std::function<bool(std::string_view)> loseOn;
  std::int64_t nLoseAtMs;
  bool bProgramming;  // the loss is told by 44007 in a box, else by 44015 in the status
};

// The nth write that holds what.
std::function<bool(std::string_view)> NthWriteWith(std::string_view what, int n) {
  return [what, n, nSeen = 0](std::string_view written) mutable { return Has(written, what) && ++nSeen >= n; };
}

TEST(LostLine, EveryPhaseEndsWithinASecondAsALostLineWithNextAndExitOffered) {
  const PhaseCase cases[] = {
      {"greeting polls", true, nullptr, 6000, false},
      {"identification", true, NthWriteWith("v1", 1), 0, false},
      {"speed switch", true, NthWriteWith("N", 1), 0, false},
      {"control records", true, NthWriteWith(":02000005", 1), 0, false},
      {"records", true, NthWriteWith(".10", 3), 0, true},
      {"end record", true, NthWriteWith(":00000001", 1), 0, true},
      {"checksum", true, IsChecksumRequest, 0, true},
      {"binary greeting polls", false, nullptr, 6000, false},
      {"binary blocks", false, NthWriteWith(std::string_view("\xFD\x24\x11\x3F\x2E\x0D", 6), 2), 0, true},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.pszPhase);
    const FirmwareImage& image = c.bText ? g_textSampleImage : LOW_BINARY.Image();
    LostLineSession s(image, c.loseOn ? 0 : std::int64_t{24} * 3600 * 1000);
    if (c.loseOn) {
      s.link.loseOn = c.loseOn;
    } else {
      s.loop.ScheduleAt(c.nLoseAtMs, [&] { s.link.Lose(); });
    }
    s.RunUntilOffered();
    ASSERT_GE(s.link.nLostAtMs, 0) << "the line was never lost";
    ASSERT_GE(s.nOfferedAtMs, 0) << "Next was never offered; boxes: " << s.view.boxes.size();
    // The offer is seen at the next tick of the test's look.
    EXPECT_LE(s.nOfferedAtMs - s.link.nLostAtMs, 1000 + TICK_TIMER_PERIOD_MS);
    EXPECT_TRUE(s.bExitOffered);
    EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::LineLost);
    EXPECT_EQ(s.BoxShown(IDS_ERR_NO_CONNECTION), c.bProgramming);
    if (!c.bProgramming) {
      EXPECT_EQ(s.statusThen, LoadString(IDS_NO_CONNECTION));
    }
    EXPECT_EQ(s.link.nOpensAfterLoss, 0) << "a lost line is not opened again within its attempt";
  }
}

// Lost in the final pause, after "Update was succesful." was shown: the
// verdict stands, and the pause ends at once.
TEST(LostLine, InTheFinalPauseTheVerdictStands) {
  LostLineSession s(LOW_BINARY);
  s.When([&] { return s.view.Status() == LoadString(IDS_SUCCESS); }, [&] { s.link.Lose(); });
  s.RunUntilOffered();
  ASSERT_GE(s.link.nLostAtMs, 0);
  EXPECT_LE(s.nOfferedAtMs - s.link.nLostAtMs, 1000 + TICK_TIMER_PERIOD_MS);
  EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
  EXPECT_TRUE(s.view.boxes.empty());
  EXPECT_EQ(loadersim::CompareFlash(s.device.Flash(), LOW_BINARY), -1);
}

// Next after a lost line opens the port again: a device that is back is
// updated; one still gone gets the opening's own question, and Cancel ends.
TEST(LostLine, NextOpensThePortAgain) {
  for (const bool bBack : {true, false}) {
    SCOPED_TRACE(bBack ? "back" : "still gone");
    LostLineSession s(LOW_BINARY);
    s.link.bStaysGone = bBack ? FALSE : TRUE;
    s.link.loseOn = NthWriteWith(std::string_view("\xFD\x24\x11\x3F\x2E\x0D", 6), 2);
    s.RunUntilOffered(true);
    EXPECT_EQ(s.link.nOpensAfterLoss, 1);
    if (bBack) {
      EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::Success);
      EXPECT_EQ(loadersim::CompareFlash(s.device.Flash(), LOW_BINARY), -1);
    } else {
      ASSERT_FALSE(s.view.boxes.empty());
      EXPECT_EQ(s.view.boxes.back().text, LoadString(IDS_PORT_IN_USE));
      EXPECT_EQ(s.view.boxes.back().nType & MB_BUTTONS_MASK, MB_RETRYCANCEL);
      EXPECT_EQ(s.dlg.Outcome(), UpdateOutcome::PortNotOpened);
      EXPECT_TRUE(s.view.bDestroyed);
    }
  }
}

}  // namespace
