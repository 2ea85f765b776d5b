// A manual-reset event that threads wait on and that can release a serial
// device's waits: set, it stays set until reset. Any thread may set, reset or
// wait.
#pragma once

class CWakeEvent {
 public:
  CWakeEvent();
  ~CWakeEvent();
  CWakeEvent(const CWakeEvent&) = delete;
  CWakeEvent& operator=(const CWakeEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Blocks until set or nTimeoutMs passed (negative: no time-out); true when set.
  bool WaitFor(int nTimeoutMs) const;
  // The descriptor behind the event, for the waits in platform/.
  int Handle() const { return m_fd; }

 private:
  int m_fd = -1;
};

// Blocks until one of the two is set; 0 for first, 1 for second. When both
// are set, first wins.
int WaitForEither(const CWakeEvent& first, const CWakeEvent& second);
