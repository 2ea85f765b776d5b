// The console's message loop: a queue of posted messages, window timers on the
// monotonic clock, and descriptors to watch (the terminal). A wait sleeps in
// poll() until a post, a watched descriptor or the next timer wakes it. On
// Windows the descriptors are handles that can be waited on (the console's
// input, an event), and the wait is WaitForMultipleObjects.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/MessageQueue.h"

class CPollMessageLoop final : public IMessageLoop {
 public:
  using Reader = std::function<void()>;

  CPollMessageLoop();
  ~CPollMessageLoop() override;
  static constexpr std::size_t MAX_WATCHES = 8;

  CPollMessageLoop(const CPollMessageLoop&) = delete;
  CPollMessageLoop& operator=(const CPollMessageLoop&) = delete;

  void PostMessage(const Message& msg) override;
  bool PeekMessage(Message& msg) override;
  void WaitMessage() override;
  bool SetTimer(UINT nId, UINT nPeriodMs) override;
  void KillTimer(UINT nId) override;

  // Calls reader on the window's thread whenever fd is readable; the reader
  // reads what is there and posts what it means. A reader may unwatch. At
  // most MAX_WATCHES descriptors at a time.
  void WatchFd(int fd, Reader reader);
  void UnwatchFd(int fd);

 private:
  void Wait(int nTimeoutMs);

  CMessageQueue m_queue;
  struct Watch {
    int fd;
    Reader reader;
  };
  std::vector<Watch> m_watches;
  int m_wakeFd = -1;  // eventfd (an event on Windows): a post from another thread wakes the wait
};
