// ClosePeriod: closes the current standard-cost period and opens the next one.
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/registry.h"
#include "src/context/profile_value.h"
#include "src/period/c_periodic.h"
#include "src/period/long_arithmetic.h"
#include "src/period/year_period.h"

namespace r7m {
namespace {

constexpr char kReportUpdateProgId[] = "R7MSTDCostRpt.CUpdateData";

}  // namespace

bool CPeriodic::ClosePeriod(const std::string& sDsn) {
  // Every step binds again and opens connections of its own; the host's transaction
  // is what makes them one close: the last vote, or an error, decides for all.
  return RunPublicCall(kClosePeriodPath, [&]() -> bool {
    rt::host::SetAbort();
    BindContext(sDsn);
    const int32_t year = GetProfileValue(*mDataSource, "CurrentYear", "StdCost").ToLong();
    const int32_t current = GetProfileValue(*mDataSource, "CurrentPeriod", "StdCost").ToLong();
    const int32_t period_count = GetProfileValue(*mDataSource, "PeriodCount", "GL").ToLong();

    const std::string old_year_period = YearPeriodText(year, current);
    // A profile period beyond the ledger's period count is closed into the next year,
    // as the last period is.
    int32_t new_year = year;
    int32_t new_period = AddLong(current, 1);
    if (period_count < new_period) {
      new_year = AddLong(year, 1);
      new_period = 1;
    }
    const std::string new_year_period = YearPeriodText(new_year, new_period);

    auto period = std::make_shared<rt::lumo::Dictionary>();
    period->SetValue("CurrentYear", rt::Variant(year));
    period->SetValue("CurrentPeriod", rt::Variant(current));
    period->SetValue("NewYear", rt::Variant(new_year));
    period->SetValue("NewPeriod", rt::Variant(new_period));
    period->SetValue("NewYearPeriod", rt::Variant(new_year_period));
    period->SetValue("OldYearPeriod", rt::Variant(old_year_period));

    // Copies and carried balances are made while the profile still names the closing
    // period; the profile moves next; the report clean-up, which works from the new
    // current period, comes last.
    CopyStandardData(sDsn, period);
    CarryBalancesForward(sDsn, period);
    SetCurrentPeriod(sDsn, period->Value("NewYear").ToLong(), period->Value("NewPeriod").ToLong(),
                     false);

    rt::ObjectPtr report = rt::CreateObject(kReportUpdateProgId);
    std::vector<rt::Variant> args = {rt::Variant(sDsn)};
    report->Invoke("DeleteIcInvBelBelDiff", rt::CallKind::kMethod, args);
    report.reset();

    rt::host::SetComplete();
    return true;
  });
}

}  // namespace r7m
