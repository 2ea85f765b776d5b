// The console's message loop on Windows: the wait sleeps in
// WaitForMultipleObjects until a post (an event), a watched handle (the
// console's input, the end request's event) or the next timer wakes it.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/loop/PollMessageLoop.h"
#include "platform/system/MonotonicClock.h"

#include "platform/system/Win32.h"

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
