// The queue behind every message loop: posted messages in order, then the
// window timers, each of which gives one WM_TIMER when it is due and nothing
// is posted.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Message.h"
#include "platform/TimerQueue.h"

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
  std::mutex m_lock;  // guards m_posted
  std::deque<Message> m_posted;
  CTimerQueue m_timers;
};
