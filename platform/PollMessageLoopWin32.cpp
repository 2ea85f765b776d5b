// The console's message loop on Windows: the wait sleeps in
// WaitForMultipleObjects until a post (an event), a watched handle (the
// console's input, the end request's event) or the next timer wakes it.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/MonotonicClock.h"
#include "platform/PollMessageLoop.h"

#include "platform/Win32.h"

namespace {

HANDLE AsHandle(int nHandle) { return LongToHandle(nHandle); }

}  // namespace

CPollMessageLoop::CPollMessageLoop() : m_wakeFd(HandleToLong(CreateEventA(nullptr, FALSE, FALSE, nullptr))) {}

CPollMessageLoop::~CPollMessageLoop() {
  if (m_wakeFd != 0) CloseHandle(AsHandle(m_wakeFd));
}

void CPollMessageLoop::PostMessage(const Message& msg) {
  m_queue.Post(msg);
  SetEvent(AsHandle(m_wakeFd));  // auto-reset: taken by the wait it ends
}

bool CPollMessageLoop::PeekMessage(Message& msg) { return m_queue.Take(msg, MonotonicMs()); }

void CPollMessageLoop::WaitMessage() {
  while (!m_queue.Ready(MonotonicMs())) {
    const auto next = m_queue.Timers().NextDeadline();
    Wait(next ? static_cast<int>(std::clamp<std::int64_t>(*next - MonotonicMs(), 0, 60000)) : -1);
  }
}

void CPollMessageLoop::Wait(int nTimeoutMs) {
  std::array<HANDLE, MAX_WATCHES + 1> handles{};  // on the stack: no allocation per wait
  std::array<int, MAX_WATCHES + 1> fds{};
  DWORD nCount = 0;
  fds[nCount] = m_wakeFd;
  handles[nCount++] = AsHandle(m_wakeFd);
  for (const Watch& w : m_watches) {
    fds[nCount] = w.fd;
    handles[nCount++] = AsHandle(w.fd);
  }
  const DWORD dwTimeout = nTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(nTimeoutMs);
  const DWORD r = WaitForMultipleObjects(nCount, handles.data(), FALSE, dwTimeout);
  if (r < WAIT_OBJECT_0 + 1 || r >= WAIT_OBJECT_0 + nCount) return;
  // The reader may change m_watches: find it again by handle.
  const int fd = fds[r - WAIT_OBJECT_0];
  auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const Watch& w) { return w.fd == fd; });
  if (it == m_watches.end()) return;
  Reader reader = it->reader;
  reader();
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
