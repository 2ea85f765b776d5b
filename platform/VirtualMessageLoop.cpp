#include "platform/VirtualMessageLoop.h"

#include <algorithm>
#include <utility>

void CVirtualMessageLoop::PostMessage(const Message& msg) {
  std::lock_guard guard(m_lock);
  m_queue.push_back(msg);
}

bool CVirtualMessageLoop::PeekMessage(Message& msg) {
  {
    std::lock_guard guard(m_lock);
    if (!m_queue.empty()) {
      msg = m_queue.front();
      m_queue.pop_front();
      return true;
    }
  }
  UINT nId = 0;
  if (!m_timers.TakeDue(nId)) return false;
  msg = Message{WM_TIMER, nId, 0};
  return true;
}

bool CVirtualMessageLoop::Ready() const {
  std::lock_guard guard(m_lock);
  return !m_queue.empty() || m_timers.AnyDue();
}

void CVirtualMessageLoop::WaitMessage() {
  while (!Ready()) {
    std::optional<std::int64_t> next = m_timers.NextDeadline();
    if (!m_events.empty()) next = std::min(next.value_or(m_events.begin()->first), m_events.begin()->first);
    if (!next || *next > m_nLimitMs) {
      PostMessage(Message{WM_QUIT, 0, 0});
      return;
    }
    m_nNowMs = std::max(m_nNowMs, *next);
    while (!m_events.empty() && m_events.begin()->first <= m_nNowMs) {
      Event event = std::move(m_events.begin()->second);
      m_events.erase(m_events.begin());
      event();
    }
    m_timers.MarkDue(m_nNowMs);
  }
}

bool CVirtualMessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  if (std::exchange(m_bFailTimer, false)) return false;
  m_timers.Set(nId, nPeriodMs, m_nNowMs);
  return true;
}

void CVirtualMessageLoop::KillTimer(UINT nId) { m_timers.Kill(nId); }

bool CVirtualMessageLoop::TimerRunning(UINT nId) const { return m_timers.Has(nId); }

void CVirtualMessageLoop::ScheduleAt(std::int64_t nAtMs, Event event) {
  m_events.emplace(std::max(nAtMs, m_nNowMs), std::move(event));
}
