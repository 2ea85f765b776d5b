/*
 * Hands out posted messages from a ring first, and turns a due timer into a WM_TIMER only when the
 * ring is empty.
 */
#include "platform/loop/MessageQueue.h"

void CMessageQueue::Post(const Message& msg) {
  std::lock_guard guard(m_lock);
  if (m_nCount == m_ring.size()) {
    // Full: unroll into a ring twice the size, oldest first.
    std::vector<Message> grown(m_ring.size() * 2);
    // With 64 full slots and the head at 60, i = 5 copies slot (60 + 5) % 64 = 1.
    for (std::size_t i = 0; i < m_nCount; ++i) grown[i] = m_ring[(m_nHead + i) % m_ring.size()];
    m_ring.swap(grown);
    m_nHead = 0;
  }
  m_ring[(m_nHead + m_nCount) % m_ring.size()] = msg;
  ++m_nCount;
}

bool CMessageQueue::Take(Message& msg, std::int64_t nNowMs) {
  {
    std::lock_guard guard(m_lock);
    if (m_nCount > 0) {
      msg = m_ring[m_nHead];
      m_nHead = (m_nHead + 1) % m_ring.size();
      --m_nCount;
      return true;
    }
  }
  // Outside m_lock, which guards only the ring: the timers belong to the window's thread.
  m_timers.MarkDue(nNowMs);
  UINT nId = 0;
  if (!m_timers.TakeDue(nId)) return false;
  msg = Message{WM_TIMER, nId, 0};
  return true;
}

bool CMessageQueue::Ready(std::int64_t nNowMs) {
  {
    std::lock_guard guard(m_lock);
    if (m_nCount > 0) return true;
  }
  m_timers.MarkDue(nNowMs);
  return m_timers.AnyDue();
}
