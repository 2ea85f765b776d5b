// The console view driving a real update window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTestSupport.h"
#include "platform/loop/PollMessageLoop.h"
#include "serial/LinkSeam.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"
#include "ui/console/ConsoleView.h"

namespace {

using V = std::vector<std::string>;

// One binary record at 0x1000 with zero data.
constexpr std::array<std::uint16_t, 1 + BINARY_RECORD_DATA> RECORD = [] {
  std::array<std::uint16_t, 1 + BINARY_RECORD_DATA> words{};
  words[0] = 0x1000;
  return words;
}();
const FirmwareImage IMAGE{"KV-TEST01", IMAGE_KIND_BINARY, 0, 1, RECORD.data()};

// A virtual-time loop that notes what is posted to it and what the window
// takes from it.
class CRecordingLoop final : public IMessageLoop {
 public:
  void PostMessage(const Message& msg) override {
    posted.push_back(msg);
    m_inner.PostMessage(msg);
  }
  bool PeekMessage(Message& msg) override {
    if (!m_inner.PeekMessage(msg)) return false;
    if (msg.nMsg == WM_QUIT) bQuitSeen = true;
    return true;
  }
  void WaitMessage() override { m_inner.WaitMessage(); }
  bool SetTimer(UINT nId, UINT nPeriodMs) override { return m_inner.SetTimer(nId, nPeriodMs); }
  void KillTimer(UINT nId) override { m_inner.KillTimer(nId); }
  CVirtualMessageLoop& Inner() { return m_inner; }

  std::vector<Message> posted;
  bool bQuitSeen = false;  // the time limit ended the run, not the window

 private:
  CVirtualMessageLoop m_inner;
};

class ScriptRun : public ::testing::Test {
 protected:
  ScriptRun() { m_loop.Inner().SetTimeLimit(60'000); }

  CRecordingLoop m_loop;
  std::ostringstream m_out;
  CConsoleView m_view{m_loop, m_out, ConsoleSetup{}};
  CClosedLink m_link;
  CUpdateDlg m_dlg{m_view, m_loop, m_link, IMAGE};
};

TEST_F(ScriptRun, RunsOneAttemptAndExits) {
  // No port given: the chooser has no one to ask, so the attempt ends there.
  EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(m_loop.bQuitSeen);
  EXPECT_FALSE(m_view.IsVisible());
  EXPECT_EQ(m_dlg.Outcome(), UpdateOutcome::PortNotOpened);
  EXPECT_EQ(
      m_out.str().rfind("Update KV-TEST01\n================\n\n  kelvora electronic\n  Update device firmware\n", 0),
      0u);
  EXPECT_NE(m_out.str().find("-> Cancel (no one to choose in a script"), std::string::npos) << m_out.str();
}

TEST_F(ScriptRun, AnswersTheNoTimerBox) {
  m_loop.Inner().FailNextTimer();
  EXPECT_EQ(m_dlg.DoModal(), IDCANCEL);
  EXPECT_NE(m_out.str().find("[error] Update: There are not enough resources !\n  OK -> OK\n"), std::string::npos)
      << m_out.str();
  EXPECT_FALSE(m_loop.bQuitSeen);
}

// --- Keys from a descriptor, through the poll loop --------------------------

class WatchedKeys : public ::testing::Test {
 protected:
  CPollMessageLoop m_loop;
  std::ostringstream m_out;
  CKeyPipe m_keys;
  CConsoleView m_view{m_loop, m_out, ConsoleSetup{true, false, m_keys.ReadFd()}};
};

TEST_F(WatchedKeys, QPostsExit) {
  m_view.Create();
  m_view.Show();
  ASSERT_TRUE(m_keys.Write("q"));
  m_loop.WaitMessage();
  EXPECT_EQ(TakePosted(m_loop), V{"Exit"});
}

TEST_F(WatchedKeys, EscWhileProgrammingPostsTheKey) {
  m_view.Create();
  m_view.Show();
  m_view.EnableButton(IDCANCEL, false);
  ASSERT_TRUE(m_keys.Write("\x1b"));
  m_loop.WaitMessage();
  EXPECT_EQ(TakePosted(m_loop), V{"Escape"});
}

TEST_F(WatchedKeys, EndOfInputStopsWatching) {
  m_view.Create();
  m_view.Show();
  ASSERT_TRUE(m_view.WatchingKeys());
  m_keys.CloseWrite();
  // A timer lets each wait return once the closed pipe has been seen.
  m_loop.SetTimer(1, 1);
  while (m_view.WatchingKeys()) {
    m_loop.WaitMessage();
    TakePosted(m_loop);
  }
  m_loop.KillTimer(1);
}

TEST_F(WatchedKeys, NotWatchedBeforeShowNorAfterDestroy) {
  m_view.Create();
  EXPECT_FALSE(m_view.WatchingKeys());
  m_view.Show();
  EXPECT_TRUE(m_view.WatchingKeys());
  m_view.Destroy();
  EXPECT_FALSE(m_view.WatchingKeys());
}

TEST_F(WatchedKeys, QEndsTheWindow) {
  CClosedLink link;
  CUpdateDlg dlg(m_view, m_loop, link, IMAGE);
  ASSERT_TRUE(m_keys.Write("q"));
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(m_view.WatchingKeys());
}

}  // namespace
