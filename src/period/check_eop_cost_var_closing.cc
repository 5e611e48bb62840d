// CheckIsEoPCostVarClosing: whether the end-of-period cost-variance settlement of
// the current standard-cost period exists.
#include <memory>
#include <string>

#include "src/context/connection_guard.h"
#include "src/context/profile_value.h"
#include "src/period/c_periodic.h"

namespace r7m {

bool CPeriodic::CheckIsEoPCostVarClosing(const std::string& sDsn) {
  return RunReadingCall(kCheckIsEoPCostVarClosingPath, [&]() -> bool {
    BindContext(sDsn);
    ConnectionGuard connection(mDataSource->Connection());
    // A missing entry reads as "", which the conversion refuses with a type mismatch:
    // the check cannot say anything about a period it does not know.
    int32_t year = GetProfileValue(*mDataSource, "CurrentYear", "StdCost").ToLong();
    int32_t period = GetProfileValue(*mDataSource, "CurrentPeriod", "StdCost").ToLong();
    int32_t strategy = GetProfileValue(*mDataSource, "StdCostStrategy", "StdCost").ToLong();

    // Strategy 0 settles variances by material, every other strategy by production order.
    std::string sql = strategy != 0 ? " select * from StdCost_VarSettleICMO where FYear = "
                                    : " select * from StdCost_VarSettleMat where FYear = ";
    sql += std::to_string(year);
    sql += " and FPeriod = ";
    sql += std::to_string(period);

    std::shared_ptr<rt::data::Recordset> rs = connection->Execute(sql);
    bool settled = rs != nullptr && rs->RecordCount() > 0;
    rs.reset();
    connection.Close();
    return settled;
  });
}

}  // namespace r7m
