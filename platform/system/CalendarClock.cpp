#include "platform/system/CalendarClock.h"

#include <ctime>

std::int64_t CSystemCalendarClock::Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }
