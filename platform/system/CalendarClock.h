// The calendar clock seam: whole seconds, for grace times measured by a person.
#pragma once

#include <cstdint>

class ICalendarClock {
 public:
  virtual ~ICalendarClock() = default;
  virtual std::int64_t Now() const = 0;  // seconds since the epoch
};

// The system's clock.
class CSystemCalendarClock final : public ICalendarClock {
 public:
  std::int64_t Now() const override;
};

// A clock that tests set by hand.
class CSettableCalendarClock final : public ICalendarClock {
 public:
  explicit CSettableCalendarClock(std::int64_t nSeconds = 0) : m_nSeconds(nSeconds) {}
  std::int64_t Now() const override { return m_nSeconds; }
  void Set(std::int64_t nSeconds) { m_nSeconds = nSeconds; }
  void Advance(std::int64_t nSeconds) { m_nSeconds += nSeconds; }

 private:
  std::int64_t m_nSeconds;
};
