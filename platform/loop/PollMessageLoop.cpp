// The console's message loop: what does not depend on the system. The wait
// for a post, a watched descriptor or the next timer stands in a file of each
// system (PollMessageLoopPosix.cpp, PollMessageLoopWin32.cpp).
#include <algorithm>
#include <cstdint>

#include "platform/loop/PollMessageLoop.h"
#include "platform/system/MonotonicClock.h"

bool CPollMessageLoop::PeekMessage(Message& msg) { return m_queue.Take(msg, MonotonicMs()); }

void CPollMessageLoop::WaitMessage() {
  while (!m_queue.Ready(MonotonicMs())) {
    const auto next = m_queue.Timers().NextDeadline();
    Wait(next ? static_cast<int>(std::clamp<std::int64_t>(*next - MonotonicMs(), 0, 60000)) : -1);
  }
}

bool CPollMessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  m_queue.Timers().Set(nId, nPeriodMs, MonotonicMs());
  return true;
}

void CPollMessageLoop::KillTimer(UINT nId) { m_queue.Timers().Kill(nId); }

void CPollMessageLoop::WatchFd(int fd, Reader reader) {
  UnwatchFd(fd);
  if (m_watches.size() >= MAX_WATCHES) return;
  m_watches.push_back({fd, std::move(reader)});
}

void CPollMessageLoop::UnwatchFd(int fd) {
  std::erase_if(m_watches, [fd](const Watch& w) { return w.fd == fd; });
}
