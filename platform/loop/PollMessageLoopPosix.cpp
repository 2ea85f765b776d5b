// The console's message loop on POSIX: the wait sleeps in poll until a post
// (an eventfd), a watched descriptor or the next timer wakes it.
#include "platform/loop/PollMessageLoop.h"

#include "platform/system/MonotonicClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

CPollMessageLoop::CPollMessageLoop() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPollMessageLoop::~CPollMessageLoop() {
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void CPollMessageLoop::PostMessage(const Message& msg) {
  m_queue.Post(msg);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void CPollMessageLoop::Wait(int nTimeoutMs) {
  std::array<pollfd, MAX_WATCHES + 1> fds{};  // on the stack: no allocation per wait
  std::size_t nFds = 0;
  fds[nFds++] = {m_wakeFd, POLLIN, 0};
  for (const Watch& w : m_watches) fds[nFds++] = {w.fd, POLLIN, 0};
  if (poll(fds.data(), nFds, nTimeoutMs) <= 0) return;
  if (fds[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(m_wakeFd, &count, sizeof count);
  }
  for (std::size_t i = 1; i < nFds; ++i) {
    if (fds[i].revents == 0) continue;
    // The reader may change m_watches: find it again by descriptor.
    auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const Watch& w) { return w.fd == fds[i].fd; });
    if (it == m_watches.end()) continue;
    Reader reader = it->reader;
    reader();
  }
}
