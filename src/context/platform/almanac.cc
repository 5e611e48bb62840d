/*
 * Creates the ledger calendar by ProgID and asks it for the start and end dates of a period
 * through by-reference arguments.
 */
#include "src/context/platform/almanac.h"

#include <vector>

#include "runtime/com/registry.h"
#include "src/context/platform/late_call.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateAlmanac() { return rt::CreateObject(kAlmanacProgId); }

void GetPeriodStartEnd(const rt::ObjectPtr& almanac, const std::string& sDsn, int32_t period,
                       int32_t year, rt::Variant& start, rt::Variant& end) {
  std::vector<rt::Variant> args = {rt::Variant(sDsn), rt::Variant(period), rt::Variant(year), start,
                                   end};
  CallByRef(almanac, "GetPeriodStartEnd", args);
  // Only the last two arguments are copied back, and only when the call returns; if it raises,
  // `start` and `end` keep their earlier values.
  start = args[3];
  end = args[4];
}

}  // namespace r7m::platform
