// GetPeriodRange of the module PubFunction: the dates of one accounting period, as
// the ledger's calendar component gives them.
#pragma once

#include <cstdint>
#include <string>

namespace r7m::pub_function {

// Asks "Almanac.clsAlmanac" (created plainly, outside the transaction context) for
// the first and last day of `period` of `year`. On success `start` is the first day
// and `end` the day after the last one (date serials), so callers select a period
// with FDate >= start AND FDate < end whatever time of day a bill carries; returns
// true. On any failure returns false and leaves both as they were. Never raises.
bool GetPeriodRange(const std::string& sDsn, int32_t year, int32_t period, double& start,
                    double& end);

// The same question for a caller that must tell a failing calendar from one without
// dates. The calendar has no dates for the period when it refuses the period as not
// in it (platform::kErrPeriodNotInCalendar), or answers leaving either date unset
// (the zero date) or with a last day before the first: then false, and both are left
// as they were. Any other error of the component (a database failure inside it, say)
// is raised as it is.
bool CalendarPeriodRange(const std::string& sDsn, int32_t year, int32_t period, double& start,
                         double& end);

}  // namespace r7m::pub_function
