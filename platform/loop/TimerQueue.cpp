/*
 * Keeps timers in the order they were set. MarkDue flags those that ran out and moves their
 * deadlines past now; TakeDue then clears one flag per call.
 */
#include "platform/loop/TimerQueue.h"

#include <algorithm>

void CTimerQueue::Set(UINT nId, UINT nPeriodMs, std::int64_t nNowMs) {
  // Setting an id again drops its pending mark and moves it to the back.
  Kill(nId);
  // At least 1, because MarkDue divides by the period.
  const UINT nPeriod = std::max<UINT>(nPeriodMs, 1);
  m_timers.push_back({nId, nPeriod, nNowMs + nPeriod, false});
}

void CTimerQueue::Kill(UINT nId) {
  std::erase_if(m_timers, [nId](const Timer& t) { return t.nId == nId; });
}

bool CTimerQueue::Has(UINT nId) const {
  return std::any_of(m_timers.begin(), m_timers.end(), [nId](const Timer& t) { return t.nId == nId; });
}

std::optional<std::int64_t> CTimerQueue::NextDeadline() const {
  std::optional<std::int64_t> next;
  for (const Timer& t : m_timers) {
    if (!t.bDue && (!next || t.nDeadlineMs < *next)) next = t.nDeadlineMs;
  }
  return next;
}

void CTimerQueue::MarkDue(std::int64_t nNowMs) {
  for (Timer& t : m_timers) {
    if (t.nDeadlineMs > nNowMs) continue;
    t.bDue = true;
    // Periods that passed unserved collapse into this one message.
    const std::int64_t nLate = nNowMs - t.nDeadlineMs;
    // Period 100, deadline 1000, now 1250: 250 / 100 + 1 = 3 periods, so the next deadline is
    // 1300, still on the original beat.
    t.nDeadlineMs += (nLate / t.nPeriodMs + 1) * t.nPeriodMs;
  }
}

bool CTimerQueue::AnyDue() const {
  return std::any_of(m_timers.begin(), m_timers.end(), [](const Timer& t) { return t.bDue; });
}

bool CTimerQueue::TakeDue(UINT& nId) {
  for (Timer& t : m_timers) {
    if (t.bDue) {
      t.bDue = false;
      nId = t.nId;
      return true;
    }
  }
  return false;
}
