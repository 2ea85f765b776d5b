// A message loop in virtual time, for tests. Time moves only when the window's
// thread waits with nothing to do: it then jumps straight to the next timer or
// scheduled event. A wait of many ticks runs in microseconds, and the same run
// gives the same tick numbers every time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/MessageQueue.h"

class CVirtualMessageLoop final : public IMessageLoop {
 public:
  using Event = std::function<void()>;

  void PostMessage(const Message& msg) override;
  bool PeekMessage(Message& msg) override;
  void WaitMessage() override;
  bool SetTimer(UINT nId, UINT nPeriodMs) override;
  void KillTimer(UINT nId) override;

  std::int64_t NowMs() const override { return m_nNowMs; }
  // Runs event on the window's thread when virtual time reaches nAtMs.
  void ScheduleAt(std::int64_t nAtMs, Event event);
  void ScheduleAfter(std::int64_t nDelayMs, Event event) { ScheduleAt(m_nNowMs + nDelayMs, std::move(event)); }
  // With nothing left to happen, or past this time, a wait posts WM_QUIT so
  // that a test ends instead of hanging.
  void SetTimeLimit(std::int64_t nLimitMs) { m_nLimitMs = nLimitMs; }
  // Makes the next SetTimer fail, as a system out of timers would.
  void FailNextTimer() { m_bFailTimer = true; }
  bool TimerRunning(UINT nId) const;

 private:
  CMessageQueue m_queue;
  std::multimap<std::int64_t, Event> m_events;  // same time: in scheduling order
  std::int64_t m_nNowMs = 0;
  std::int64_t m_nLimitMs = std::int64_t{24} * 3600 * 1000;
  bool m_bFailTimer = false;
};
