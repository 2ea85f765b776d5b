// Periodic window timers kept against a millisecond clock that the owning
// message loop supplies. A timer that comes due is marked once; it stays
// marked (and produces one WM_TIMER) however many periods pass before the
// loop takes it, as a GUI timer does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/Types.h"

class CTimerQueue {
 public:
  void Set(UINT nId, UINT nPeriodMs, std::int64_t nNowMs);
  void Kill(UINT nId);
  bool Has(UINT nId) const;
  // The earliest time at which a timer not yet marked comes due.
  std::optional<std::int64_t> NextDeadline() const;
  // Marks every timer whose deadline is at or before nNowMs.
  void MarkDue(std::int64_t nNowMs);
  bool AnyDue() const;
  // Takes one marked timer, the one set first; false when none is marked.
  bool TakeDue(UINT& nId);

 private:
  struct Timer {
    UINT nId;
    UINT nPeriodMs;
    std::int64_t nDeadlineMs;
    bool bDue;
  };
  std::vector<Timer> m_timers;
};
