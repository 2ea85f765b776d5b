#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <thread>

#include "QtTestSupport.h"
#include "ui/qt/QtMessageLoop.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT WM_TEST = WM_USER + 1;

TEST(QtMessageLoop, PostsFromOtherThreadsWakeTheWaitInOrder) {
  CQtMessageLoop loop;
  constexpr int COUNT = 2000;
  std::thread poster([&loop] {
    // Let the GUI thread go to sleep in WaitMessage first.
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < COUNT; ++i) loop.PostMessage(Message{WM_TEST, static_cast<WPARAM>(i), -i});
  });
  std::vector<Message> got;
  while (got.size() < COUNT) {
    Message msg;
    if (loop.PeekMessage(msg)) {
      got.push_back(msg);
    } else {
      loop.WaitMessage();
    }
  }
  poster.join();
  for (int i = 0; i < COUNT; ++i) ASSERT_EQ(got[i], (Message{WM_TEST, static_cast<WPARAM>(i), -i})) << i;
  EXPECT_TRUE(Drain(loop).empty());
}

// The wake for a post is spent by the first peek; what stays queued must
// still end a wait at once.
TEST(QtMessageLoop, WaitReturnsAtOnceForAMessageLeftInTheQueue) {
  CQtMessageLoop loop;
  loop.PostMessage(Message{WM_TEST, 1, 0});
  loop.PostMessage(Message{WM_TEST, 2, 0});
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  loop.WaitMessage();
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg, (Message{WM_TEST, 2, 0}));
}

// A click is a Qt event on the GUI thread that posts while the session waits.
TEST(QtMessageLoop, QtEventsRunDuringTheWaitAndTheirPostsEndIt) {
  CQtMessageLoop loop;
  QTimer::singleShot(10, [&loop] { loop.PostMessage(Message{WM_COMMAND, IDOK, 0}); });
  loop.WaitMessage();
  EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_COMMAND, IDOK, 0}}));
}

TEST(QtMessageLoop, PeekLetsQtHandleWhatIsPending) {
  CQtMessageLoop loop;
  bool bRan = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&bRan] { bRan = true; }, Qt::QueuedConnection);
  Message msg;
  EXPECT_FALSE(loop.PeekMessage(msg));
  EXPECT_TRUE(bRan);
}

TEST(QtMessageLoop, TimerWakesTheWaitAndCoalescesMissedPeriods) {
  CQtMessageLoop loop;
  ASSERT_TRUE(loop.SetTimer(7, 50));
  loop.WaitMessage();
  EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_TIMER, 7, 0}}));

  // Several periods pass while the window's thread is busy: one message.
  std::this_thread::sleep_for(180ms);
  EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_TIMER, 7, 0}}));

  loop.KillTimer(7);
  std::this_thread::sleep_for(60ms);
  EXPECT_TRUE(Drain(loop).empty());
}

TEST(QtMessageLoop, PostedMessagesGoBeforeADueTimer) {
  CQtMessageLoop loop;
  ASSERT_TRUE(loop.SetTimer(3, 50));
  std::this_thread::sleep_for(60ms);
  loop.PostMessage(Message{WM_TEST, 9, 0});
  EXPECT_EQ(Drain(loop), (std::vector<Message>{{WM_TEST, 9, 0}, {WM_TIMER, 3, 0}}));
}

}  // namespace
