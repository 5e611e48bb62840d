// The suite's ledger calendar ("Almanac.clsAlmanac", created by ProgID and called late
// bound where it is used): what it raises that its callers tell apart.
#pragma once

#include <cstdint>

namespace r7m::platform {

// What the calendar raises for a period it has no row for (vbObjectError + 0x2002):
// the period has no dates, which is an answer, not a failure of the calendar.
inline constexpr int32_t kErrPeriodNotInCalendar = static_cast<int32_t>(0x80040000) + 0x2002;

}  // namespace r7m::platform
