// The console's message loop: a post from another thread wakes a blocked
// wait, and a watched descriptor calls its reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/loop/PollMessageLoop.h"

namespace {

TEST(PollLoopTest, PostFromAnotherThreadWakesTheWait) {
  CPollMessageLoop loop;
  std::thread poster([&] { loop.PostMessage(Message{WM_USER + 1, 42, 0}); });
  loop.WaitMessage();
  poster.join();
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.nMsg, WM_USER + 1);
  EXPECT_EQ(msg.wParam, 42u);
}

TEST(PollLoopTest, TimerWakesTheWaitWithOneMessage) {
  CPollMessageLoop loop;
  ASSERT_TRUE(loop.SetTimer(101, 10));
  loop.WaitMessage();
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.nMsg, WM_TIMER);
  EXPECT_EQ(msg.wParam, 101u);
  loop.KillTimer(101);
  EXPECT_FALSE(loop.PeekMessage(msg));
}

TEST(PollLoopTest, ReadableDescriptorRunsItsReader) {
  CPollMessageLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  loop.WatchFd(fds[0], [&] {
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    loop.PostMessage(Message{WM_KEYDOWN, static_cast<WPARAM>(c), 0});
    loop.UnwatchFd(fds[0]);
  });
  ASSERT_EQ(write(fds[1], "q", 1), 1);
  loop.WaitMessage();
  Message msg;
  ASSERT_TRUE(loop.PeekMessage(msg));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('q'));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
