#include "platform/system/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// poll() that carries on after a signal; false on a real failure.
int PollRetrying(pollfd* pFds, nfds_t nFds, int nTimeoutMs) {
  for (;;) {
    const int r = poll(pFds, nFds, nTimeoutMs);
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace

CWakeEvent::CWakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeEvent::~CWakeEvent() {
  if (m_fd >= 0) close(m_fd);
}

void CWakeEvent::Set() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void CWakeEvent::Reset() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(m_fd, &count, sizeof count);
}

bool CWakeEvent::IsSet() const { return WaitFor(0); }

bool CWakeEvent::WaitFor(int nTimeoutMs) const {
  pollfd fd = {m_fd, POLLIN, 0};
  return PollRetrying(&fd, 1, nTimeoutMs) > 0;
}

int WaitForEither(const CWakeEvent& first, const CWakeEvent& second) {
  pollfd fds[2] = {{first.Handle(), POLLIN, 0}, {second.Handle(), POLLIN, 0}};
  // A wait that cannot be made at all counts as the first event: the caller
  // then ends instead of spinning.
  if (PollRetrying(fds, 2, -1) <= 0) return 0;
  return (fds[0].revents & POLLIN) != 0 ? 0 : 1;
}
