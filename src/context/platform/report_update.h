// The standard-cost report component ("R7MSTDCostRpt.CUpdateData"), late bound:
// it deletes what the reports cache for a period that has been closed.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// Creates the component plainly by ProgID.
rt::ObjectPtr CreateReportUpdateData();

// DeleteIcInvBelBelDiff(sDsn), sDsn by reference; the result is not used. Raises
// what the component raises.
void DeleteIcInvBelBelDiff(const rt::ObjectPtr& report, const std::string& sDsn);

}  // namespace r7m::platform
