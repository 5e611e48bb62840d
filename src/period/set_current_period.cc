// SetCurrentPeriod: makes a given year and period the current standard-cost period.
#include <string>

#include "src/context/connection_guard.h"
#include "src/period/c_periodic.h"
#include "src/period/year_period.h"

namespace r7m {

bool CPeriodic::SetCurrentPeriod(const std::string& sDsn, int32_t lNextYear, int32_t lNextPeriod,
                                 bool bUnClosed) {
  return RunPublicCall(kSetCurrentPeriodPath, [&]() -> bool {
    rt::host::SetAbort();
    BindContext(sDsn);
    ConnectionGuard connection(mDataSource->Connection());
    const std::string year_period = YearPeriodText(lNextYear, lNextPeriod);

    // Only rows that exist are rewritten; the category is matched without regard to
    // case, as the suite's database compares text.
    std::string profile = "UPDATE t_SystemProfile SET FValue = '";
    profile += std::to_string(lNextYear);
    profile += "'";
    profile += " WHERE FCategory = 'stdcost'";
    profile += " AND FKey = 'CurrentYear' ";
    profile += " UPDATE t_SystemProfile SET FValue = '";
    profile += std::to_string(lNextPeriod);
    profile += "'";
    profile += " WHERE FCategory = 'stdcost'";
    profile += " AND FKey = 'CurrentPeriod'";
    connection->Execute(profile);

    if (bUnClosed) {
      // Reopening periods: the data of every period after the new current one goes.
      // Entry rows are found through their masters, so they go before the masters.
      std::string later = "DELETE FROM StdCostBalance WHERE FYear+0.0001*FPeriod > ";
      later += PeriodNumberText(lNextYear, lNextPeriod);
      later +=
          "delete from StdCost_StandardDataEntry where FID in (select FID from "
          "StdCost_StandardData where FYearPeriod > '";
      later += year_period;
      later += "') ";
      later += "\r\n";
      later += " delete from StdCost_StandardData where FYearPeriod > '";
      later += year_period;
      later += "' ";
      later +=
          "delete from StdCost_CustomExpStdDataEntry where FID in (select FID from "
          "StdCost_CustomExpStdData where FYearPeriod > '";
      later += year_period;
      later += "') ";
      later += "\r\n";
      later += " delete from StdCost_CustomExpStdData where FYearPeriod > '";
      later += year_period;
      later += "' ";
      connection->Execute(later);
    }

    rt::host::SetComplete();
    connection.Close();
    return true;
  });
}

}  // namespace r7m
