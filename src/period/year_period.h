// The year-period text of the standard-cost tables and the period number that the
// balance table is compared by.
//
// The FYearPeriod columns hold the year, a point and the period with two digits
// ("2011.03", "2011.12"), so that two such texts compare as text in the order of
// the periods they name; the period operations rely on that when they select or
// delete "later" bills.
#pragma once

#include <cstdint>
#include <string>

namespace r7m {

// The year in decimal, then ".0" and the period when the period is below 10,
// otherwise "." and the period: (2011, 3) gives "2011.03", (2011, 12) "2011.12".
// Nothing is range-checked; a period below 0 is written as it is ("2011.0-1").
std::string YearPeriodText(int32_t year, int32_t period);

// year + 0.0001 * period in double precision, written with at most 15 significant
// digits and no trailing zeros: (2011, 3) gives "2011.0003", (2011, 10) "2011.001".
// StdCostBalance rows are compared by the same expression of their FYear and FPeriod.
std::string PeriodNumberText(int32_t year, int32_t period);

}  // namespace r7m
