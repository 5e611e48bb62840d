// "R7MSTDCostRpt.CUpdateData": upkeep of what the standard-cost reports keep.
//
// The inventory balance difference report caches its rows per period in
// StdCost_RptInvBalDiff (FYear, FPeriod, ...). Rows of a period that is no longer
// open, and of any later period, no longer match the books once that period is closed.
//
//   DeleteIcInvBelBelDiff(sDsn&): called by the period close after the profile has
//     moved to the new period, inside the close's transaction. It reads the current
//     standard-cost period ("StdCost" "CurrentYear"/"CurrentPeriod"), takes the period
//     before it as the one just closed (period 1 steps back to the last period of the
//     previous year, "GL" "PeriodCount") and deletes the cached rows of that period and
//     of every later one. A missing or non-numeric profile entry raises
//     kErrProfileEntry and deletes nothing; a database failure raises the data
//     layer's error. No result.
//
// Thread safety: instances keep no state; one per thread, as the host gives them.
#pragma once

#include "runtime/com/object.h"

namespace suite {

rt::ObjectPtr CreateReportUpdateData();

}  // namespace suite
