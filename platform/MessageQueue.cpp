#include "platform/MessageQueue.h"

void CMessageQueue::Post(const Message& msg) {
  std::lock_guard guard(m_lock);
  m_posted.push_back(msg);
}

bool CMessageQueue::Take(Message& msg, std::int64_t nNowMs) {
  {
    std::lock_guard guard(m_lock);
    if (!m_posted.empty()) {
      msg = m_posted.front();
      m_posted.pop_front();
      return true;
    }
  }
  m_timers.MarkDue(nNowMs);
  UINT nId = 0;
  if (!m_timers.TakeDue(nId)) return false;
  msg = Message{WM_TIMER, nId, 0};
  return true;
}

bool CMessageQueue::Ready(std::int64_t nNowMs) {
  {
    std::lock_guard guard(m_lock);
    if (!m_posted.empty()) return true;
  }
  m_timers.MarkDue(nNowMs);
  return m_timers.AnyDue();
}
