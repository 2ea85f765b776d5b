// The wake-up event on Windows: a manual-reset event object. Its handle is
// kept as an int: the system guarantees that only the low 32 bits of a
// handle are significant.
#include "platform/system/WakeEvent.h"

#include "platform/system/Win32.h"

namespace {

HANDLE AsHandle(int nHandle) { return LongToHandle(nHandle); }

}  // namespace

CWakeEvent::CWakeEvent() : m_fd(HandleToLong(CreateEventA(nullptr, TRUE, FALSE, nullptr))) {}

CWakeEvent::~CWakeEvent() {
  if (m_fd != 0) CloseHandle(AsHandle(m_fd));
}

void CWakeEvent::Set() { SetEvent(AsHandle(m_fd)); }

void CWakeEvent::Reset() { ResetEvent(AsHandle(m_fd)); }

bool CWakeEvent::IsSet() const { return WaitFor(0); }

bool CWakeEvent::WaitFor(int nTimeoutMs) const {
  const DWORD dwTimeout = nTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(nTimeoutMs);
  return WaitForSingleObject(AsHandle(m_fd), dwTimeout) == WAIT_OBJECT_0;
}

int WaitForEither(const CWakeEvent& first, const CWakeEvent& second) {
  const HANDLE handles[2] = {AsHandle(first.Handle()), AsHandle(second.Handle())};
  // WaitForMultipleObjects reports the lowest signalled index: first wins.
  // A wait that cannot be made counts as the first, so the caller ends.
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  return r == WAIT_OBJECT_0 + 1 ? 1 : 0;
}
