// The message loop seam: one queue of messages for the window's thread.
//
// Any thread may Post. Only the window's thread calls PeekMessage and
// WaitMessage. Window timers behave as the user expects of a GUI timer: a due
// timer produces one WM_TIMER when the queue holds nothing else, and several
// periods that pass unserved still give a single message.
#pragma once

#include <cstdint>

#include "platform/system/Message.h"
#include "platform/system/MonotonicClock.h"

class IMessageLoop {
 public:
  virtual ~IMessageLoop() = default;

  // Appends a message; safe from any thread. Wakes a blocked WaitMessage.
  virtual void PostMessage(const Message& msg) = 0;

  // Removes the next message into msg; false when none is ready. Never blocks.
  virtual bool PeekMessage(Message& msg) = 0;

  // Blocks until PeekMessage has something to give. Returns at once when a
  // message is already waiting.
  virtual void WaitMessage() = 0;

  // Starts a periodic timer; false when it cannot be started.
  virtual bool SetTimer(UINT nId, UINT nPeriodMs) = 0;
  virtual void KillTimer(UINT nId) = 0;

  // Milliseconds of the loop's own clock, finer than its timers: the time
  // between a request and the answer that follows it.
  virtual std::int64_t NowMs() const { return MonotonicMs(); }
};
