// The suite's ledger calendar ("Almanac.clsAlmanac"), late bound.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// What the calendar raises for a period it has no row for (vbObjectError + 0x2002):
// the period has no dates, which is an answer, not a failure of the calendar.
inline constexpr int32_t kErrPeriodNotInCalendar = static_cast<int32_t>(0x80040000) + 0x2002;

// Creates the component plainly by ProgID (outside the transaction context).
rt::ObjectPtr CreateAlmanac();

// GetPeriodStartEnd(sDsn, period, year, start, end), all by reference: `start`
// receives the first day of the period, `end` its last day, as the component
// leaves them. Raises what the component raises.
void GetPeriodStartEnd(const rt::ObjectPtr& almanac, const std::string& sDsn, int32_t period,
                       int32_t year, rt::Variant& start, rt::Variant& end);

}  // namespace r7m::platform
