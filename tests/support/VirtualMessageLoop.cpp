#include "tests/support/VirtualMessageLoop.h"

#include <algorithm>
#include <utility>

void CVirtualMessageLoop::PostMessage(const Message& msg) { m_queue.Post(msg); }

bool CVirtualMessageLoop::PeekMessage(Message& msg) { return m_queue.Take(msg, m_nNowMs); }

void CVirtualMessageLoop::WaitMessage() {
  while (!m_queue.Ready(m_nNowMs)) {
    std::optional<std::int64_t> next = m_queue.Timers().NextDeadline();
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
  }
}

bool CVirtualMessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  if (std::exchange(m_bFailTimer, false)) return false;
  m_queue.Timers().Set(nId, nPeriodMs, m_nNowMs);
  return true;
}

void CVirtualMessageLoop::KillTimer(UINT nId) { m_queue.Timers().Kill(nId); }

bool CVirtualMessageLoop::TimerRunning(UINT nId) const { return m_queue.Timers().Has(nId); }

void CVirtualMessageLoop::ScheduleAt(std::int64_t nAtMs, Event event) {
  m_events.emplace(std::max(nAtMs, m_nNowMs), std::move(event));
}
