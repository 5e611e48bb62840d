/*
 * Asks the ledger calendar component for a period's first and last days and hands them back as a
 * half-open range, the day after the last day as end. GetPeriodRange turns every failure into
 * false, while CalendarPeriodRange returns false only when the calendar has no dates for the
 * period and raises any other error.
 */
#include "src/stdcost/get_period_range.h"

#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/registry.h"
#include "src/context/platform/almanac.h"
#include "src/context/platform/progids.h"

namespace r7m::pub_function {

bool GetPeriodRange(const std::string& sDsn, int32_t year, int32_t period, double& start,
                    double& end) {
  try {
    // Created inside the try, so a failure to create the component also yields false.
    rt::ObjectPtr almanac = rt::CreateObject(platform::kAlmanacProgId);
    // All five by reference: the component writes the two dates back.
    std::vector<rt::Variant> args = {rt::Variant(sDsn), rt::Variant(period), rt::Variant(year),
                                     rt::Variant::Date(0), rt::Variant::Date(0)};
    almanac->Invoke("GetPeriodStartEnd", rt::CallKind::kMethod, args);
    double first = args[3].ToDateSerial();
    double last = args[4].ToDateSerial();
    start = first;
    // A last day of 45000 gives end 45001.
    end = last + 1;
    return true;
  } catch (...) {
    return false;
  }
}

bool CalendarPeriodRange(const std::string& sDsn, int32_t year, int32_t period, double& start,
                         double& end) {
  // Created outside the try: a creation failure is raised to the caller.
  rt::ObjectPtr almanac = rt::CreateObject(platform::kAlmanacProgId);
  std::vector<rt::Variant> args = {rt::Variant(sDsn), rt::Variant(period), rt::Variant(year),
                                   rt::Variant::Date(0), rt::Variant::Date(0)};
  try {
    almanac->Invoke("GetPeriodStartEnd", rt::CallKind::kMethod, args);
  } catch (const rt::ComError& e) {
    if (e.Number() == platform::kErrPeriodNotInCalendar) return false;
    throw;
  }
  const double first = args[3].ToDateSerial();
  const double last = args[4].ToDateSerial();
  // Both outputs are assigned only after this check, so on false they keep the caller's values.
  if (first == 0 || last == 0 || last < first) return false;
  start = first;
  end = last + 1;
  return true;
}

}  // namespace r7m::pub_function
