// The queue behind every message loop: posted messages in order, then the
// window timers, each of which gives one WM_TIMER when it is due and nothing
// is posted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/loop/TimerQueue.h"
#include "platform/system/Message.h"

class CMessageQueue {
 public:
  // Any thread.
  void Post(const Message& msg);

  // The window's thread only, with the loop's clock.
  bool Take(Message& msg, std::int64_t nNowMs);
  bool Ready(std::int64_t nNowMs);
  CTimerQueue& Timers() { return m_timers; }
  const CTimerQueue& Timers() const { return m_timers; }

 private:
  // Posted messages in a ring that only grows: once it has held the most
  // messages a run queues at once, posting and taking allocate nothing (the
  // receive path posts one message per read of the line).
  std::mutex m_lock;  // guards the ring
  std::vector<Message> m_ring = std::vector<Message>(64);
  std::size_t m_nHead = 0;
  std::size_t m_nCount = 0;
  CTimerQueue m_timers;
};
