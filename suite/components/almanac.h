// "Almanac.clsAlmanac": the ledger's calendar (table t_PeriodDate, one row per year
// and period with the period's first day FPeriodStart and last day FPeriodEnd).
//
//   GetPeriodStartEnd(sDsn, period&, year&, start&, end&) -> True: writes the first
//     day of the period into `start` and its last day into `end`, both as Dates at
//     midnight. A period missing from the calendar raises kErrPeriodNotInCalendar;
//     a period or year that is not a whole number raises 13; `start` and `end` are
//     left as they were whenever it raises.
//
// Thread safety: instances keep no state; one per thread, as the host gives them.
#pragma once

#include "runtime/com/object.h"

namespace suite {

rt::ObjectPtr CreateAlmanac();

}  // namespace suite
