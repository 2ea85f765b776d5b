// The virtual-time message loop and the timer queue behind every loop.
#include <gtest/gtest.h>

#include "platform/loop/TimerQueue.h"
#include "tests/support/VirtualMessageLoop.h"

namespace {

TEST(TimerQueueTest, LateTimerGivesOneMessageAndKeepsItsRhythm) {
  CTimerQueue timers;
  timers.Set(7, 50, 0);
  timers.MarkDue(49);
  EXPECT_FALSE(timers.AnyDue());
  timers.MarkDue(180);  // three periods passed unserved
  UINT nId = 0;
  ASSERT_TRUE(timers.TakeDue(nId));
  EXPECT_EQ(nId, 7u);
  EXPECT_FALSE(timers.TakeDue(nId));
  EXPECT_EQ(timers.NextDeadline(), 200);
  timers.Kill(7);
  EXPECT_FALSE(timers.NextDeadline().has_value());
}

TEST(VirtualLoopTest, PostedMessagesComeBeforeTimersAndEventsRunInOrder) {
  CVirtualMessageLoop loop;
  loop.SetTimer(1, 50);
  std::vector<int> order;
  loop.ScheduleAt(50, [&] { order.push_back(1); });
  loop.ScheduleAt(50, [&] { order.push_back(2); });
  loop.WaitMessage();
  EXPECT_EQ(loop.NowMs(), 50);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  loop.PostMessage(Message{WM_USER, 0, 0});
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.nMsg, WM_USER);
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.nMsg, WM_TIMER);
  EXPECT_FALSE(loop.PeekMessage(msg));
}

TEST(VirtualLoopTest, WaitWithNothingLeftToHappenPostsQuit) {
  CVirtualMessageLoop loop;
  loop.WaitMessage();
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.nMsg, WM_QUIT);
}

}  // namespace
