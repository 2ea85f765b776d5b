// Error boxes raised on a worker thread are shown by the window's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScriptedView.h"
#include "platform/loop/PollMessageLoop.h"
#include "session/WindowLinkErrorBox.h"

namespace {

class CTestFrontEnd final : public IFrontEnd {
 public:
  IMessageLoop& Loop() override { return loop; }
  IUpdateView& View() override { return view; }
  CPollMessageLoop loop;
  CScriptedView view;
};

class WindowLinkErrorBoxTest : public ::testing::Test {
 protected:
  // Runs the window's messages through the box's loop until done holds.
  void PumpUntil(const std::atomic<bool>& bDone) {
    while (!bDone) {
      m_box.Loop().WaitMessage();
      Message msg;
      while (m_box.Loop().PeekMessage(msg)) m_passed.push_back(msg.nMsg);
    }
  }

  CTestFrontEnd m_frontEnd;
  CWindowLinkErrorBox m_box{m_frontEnd};
  std::vector<UINT> m_passed;  // messages handed on to the window
};

TEST_F(WindowLinkErrorBoxTest, WorkerThreadsBoxIsShownByTheWindowsThread) {
  std::atomic<bool> bReturned = false;
  std::thread worker([&] {
    m_box.Show("ATTENTION:  Error 6 (COM2)\n\ntext");
    bReturned = true;
    m_box.Loop().PostMessage(Message{WM_USER + 1, 0, 0});  // wakes the window's wait
  });
  PumpUntil(bReturned);
  worker.join();
  ASSERT_EQ(m_frontEnd.view.boxes.size(), 1U);
  EXPECT_EQ(m_frontEnd.view.boxes[0].caption, "Communication Error");
  EXPECT_EQ(m_frontEnd.view.boxes[0].nType, MB_OK | MB_ICONERROR);
  EXPECT_EQ(m_frontEnd.view.boxes[0].text, "ATTENTION:  Error 6 (COM2)\n\ntext");
  Message msg;
  while (m_box.Loop().PeekMessage(msg)) m_passed.push_back(msg.nMsg);
  EXPECT_EQ(m_passed, std::vector<UINT>{WM_USER + 1});  // the request itself is not handed on
}

TEST_F(WindowLinkErrorBoxTest, ReleaseLetsTheWorkerGoWithoutABox) {
  std::thread worker([&] { m_box.Show("first"); });
  m_box.Release();
  worker.join();
  m_box.Show("on the window's thread: shown at once");
  std::thread later([&] { m_box.Show("after release"); });
  later.join();
  Message msg;
  while (m_box.Loop().PeekMessage(msg)) {
  }
  ASSERT_EQ(m_frontEnd.view.boxes.size(), 1U);
  EXPECT_EQ(m_frontEnd.view.boxes[0].text, "on the window's thread: shown at once");
}

// A lost line's box: the worker does not wait for it, a stop does not take
// it back, and the window's next box or status comes after it, even when
// the window has not taken its messages in between.
TEST_F(WindowLinkErrorBoxTest, ALostLinesBoxComesBeforeTheWindowsNextWords) {
  for (const bool bStatus : {false, true}) {
    SCOPED_TRACE(bStatus ? "status" : "box");
    m_frontEnd.view.boxes.clear();
    std::thread worker([&] { m_box.Tell("lost"); });
    worker.join();
    m_box.Release();
    if (bStatus) {
      m_box.View().SetStatusText("No connection");
    } else {
      m_box.View().MessageBox("Programming Error (no connection) !", "Update", MB_OK);
    }
    ASSERT_GE(m_frontEnd.view.boxes.size(), 1U);
    EXPECT_EQ(m_frontEnd.view.boxes[0].text, "lost");
    EXPECT_EQ(m_frontEnd.view.boxes.size(), bStatus ? 1U : 2U);
    Message msg;
    while (m_box.Loop().PeekMessage(msg)) {
    }
    EXPECT_EQ(m_frontEnd.view.boxes.size(), bStatus ? 1U : 2U) << "shown once";
    m_box.Rearm();
  }
}

}  // namespace
