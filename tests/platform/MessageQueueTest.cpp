#include "platform/loop/MessageQueue.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

Message Numbered(unsigned n) { return Message{WM_USER, n, 0}; }

// Posts and takes in bursts that wrap the ring and make it grow while its
// oldest message sits in the middle: every message comes out once, in order,
// and timers come only once the posted messages are gone.
TEST(MessageQueueTest, KeepsTheOrderAcrossWrapsAndGrowth) {
  struct Burst {
    unsigned nPost;
    unsigned nTake;
  };
  const Burst bursts[] = {{50, 40}, {60, 10}, {100, 120}, {300, 200}, {5, 145}};
  CMessageQueue queue;
  std::deque<unsigned> expected;
  unsigned nNext = 0;
  for (const Burst& burst : bursts) {
    for (unsigned i = 0; i < burst.nPost; ++i) {
      queue.Post(Numbered(nNext));
      expected.push_back(nNext++);
    }
    for (unsigned i = 0; i < burst.nTake; ++i) {
      Message msg;
      ASSERT_TRUE(queue.Take(msg, 0));
      ASSERT_EQ(msg.wParam, expected.front());
      expected.pop_front();
    }
  }
  ASSERT_TRUE(expected.empty());
  EXPECT_FALSE(queue.Ready(0));

  queue.Timers().Set(7, 10, 0);
  queue.Post(Numbered(nNext));
  Message msg;
  ASSERT_TRUE(queue.Take(msg, 10));
  EXPECT_EQ(msg.nMsg, WM_USER);
  ASSERT_TRUE(queue.Take(msg, 10));
  EXPECT_EQ(msg.nMsg, WM_TIMER);
  EXPECT_EQ(msg.wParam, 7U);
}

}  // namespace
