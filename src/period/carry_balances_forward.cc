// CarryBalancesForward: the closing balances of the period being closed become the
// opening balances of the new period.
#include <string>

#include "src/context/connection_guard.h"
#include "src/period/c_periodic.h"

namespace r7m {
namespace {

constexpr char kCrLf[] = "\r\n";
// The insert's column list spans two lines of the batch.
constexpr char kBalanceColumns[] =
    "Insert Into StdCostBalance(FYearPeriod,FYear,FPeriod,FICMOInterID,FCostCenterID,"
    "\r\n"
    "FCostItemID,FQty,FBegNotStockQty,FBegBal,FTypeID,FCostObjID,FIsOut)";

}  // namespace

void CPeriodic::CarryBalancesForward(const std::string& sDsn,
                                     const std::shared_ptr<rt::lumo::Dictionary>& period) {
  BindContext(sDsn);
  ConnectionGuard connection(mDataSource->Connection());

  const std::string new_year = period->Value("NewYear").ToString();
  const std::string new_period = period->Value("NewPeriod").ToString();
  const std::string new_year_period = period->Value("NewYearPeriod").ToString();
  const std::string current_year = period->Value("CurrentYear").ToString();
  const std::string current_period = period->Value("CurrentPeriod").ToString();

  auto sql = std::make_shared<rt::lumo::TextBuilder>();
  auto line = [&](const std::string& text) {
    sql->Append(text);
    sql->Append(kCrLf);
  };
  // The new period's opening rows go first, so that closing the same period again
  // replaces them instead of adding a second set.
  line(" DELETE FROM StdCostBalance WHERE FYear= " + new_year);
  line(" AND FPeriod= " + new_period + " and FTypeID in (1,2) ");
  // Closing rows of type 3 open as type 1, those of type 4 as type 2.
  for (const char* type : {"1", "2"}) {
    const bool first = type[0] == '1';
    line(kBalanceColumns);
    line(" SELECT '" + new_year_period + "'," + new_year);
    line("," + new_period +
         ",FICMOInterID,FCostCenterID,FCostItemID,FOnlnQty,FNotStockQty,FEndBal," + type +
         ",FCostObjID,FIsOut");
    line(" FROM StdCostBalance");
    line(" WHERE FYear=" + current_year);
    line(" and FPeriod=" + current_period);
    line(first ? " AND FTypeID=3 " : " AND FTypeID=4 ");
  }
  connection->Execute(sql->Text());
  sql.reset();
  connection.Close();
}

}  // namespace r7m
