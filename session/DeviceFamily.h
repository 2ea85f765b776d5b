// What the two device families differ in, as the session reads it: the text
// family (hex records, "L" as its barrier, a final checksum) and the binary
// family (CRC-16 frames, 128-byte blocks, the hello as its barrier). The
// window picks one by m_bBinary (CUpdateDlg::Family); where the families
// take different steps, the session branches on m_bBinary itself.
#pragma once

#include <cstdint>

#include "session/UpdateDlg.h"

// The unit of every time-out and interval below.
inline constexpr std::int64_t TICK_MS = std::int64_t{TICK_TIMER_PERIOD_MS} * TIMER_MESSAGES_PER_TICK;

// The wake-up dialogue a device of the family may need (-brenzel, -lumatra):
// the other family's option means nothing there.
enum class WakeVariant { Brenzel, Lumatra };

struct DeviceFamily {
  // A request's time-out, in ticks, before the -TO factor: for a device of
  // the ordinary kind and for a slow one (a text device of type other than 0).
  int nTimeoutTicks;
  int nSlowTimeoutTicks;
  bool bTimeoutScales;  // the -TO factor applies to the time-outs
  // A request unanswered for this many ticks goes out again; a greeting
  // poll's answer may come for as long.
  int nResendTicks;
  // A connected device waiting for programming is polled once more quiet
  // ticks than this have passed.
  int nKeepAliveTicks;
  // The request that greets while connecting, keeps a connected device
  // talking and is the barrier that ends a doubt: every device answers it,
  // and it changes nothing. 0 or the error of the sending.
  int (*pfnSendPoll)(CUpdateDlg& dlg);
  bool bAddressed;    // requests carry the device's address (m_strAddr1, m_strAddr2)
  bool bAnswersEcho;  // an answer echoes its request's command: it names the kind of request it answers
  bool bLearnsClass;  // the device's class, and so its range, comes from its information answer
  WakeVariant wake;

  // A request's time-out in ticks with the -TO factor nFactor.
  int RequestTicks(int nFactor, bool bSlowDevice) const {
    const int nTicks = bSlowDevice ? nSlowTimeoutTicks : nTimeoutTicks;
    return bTimeoutScales ? nFactor * nTicks : nTicks;
  }
};

extern const DeviceFamily TEXT_FAMILY;
extern const DeviceFamily BINARY_FAMILY;
