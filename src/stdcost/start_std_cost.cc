// StartStdCost: switches an account set over to standard costing.
//
// Standard costing values stock at one cost per item from the day it starts, so it
// may only start where no stock has been valued another way yet: before the
// inventory initialisation is closed, that means no opening balances and no stock
// bills; after it, every item must already be planned-price costed, the estimate
// reversal vouchers must be off, and nothing of the current period may have been
// turned into vouchers. When the data do not allow the switch the caller gets the
// reason as a message in its language, not an error: it is an answer the user acts
// on, and nothing has been written.
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/connection_guard.h"
#include "src/context/local_text.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/dct_para_checks.h"
#include "src/stdcost/get_period_range.h"

namespace r7m {
namespace {

constexpr char kItemsNotPlannedPrice[] =
    "账套内存在非计划价的物料，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新账套"
    "之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kEstimateReversalOn[] =
    "账套内存货核算参数“外购入库生成暂估冲回凭证”已选择，不符合标准成本体系应用要求，不能应用标"
    "准成本体系。建议结转新账套之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kVouchersThisPeriod[] =
    "账套内当期已有生成凭证的单据，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新"
    "账套之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kOpeningBalancesExist[] = "仓存模块存在初始化余额，不能启用标准成本体系。";
constexpr char kStockBillsExist[] = "仓存模块存在库存单据，不能启用标准成本体系。";
constexpr char kStdCostMethodName[] = "标准成本法";

// The answer when the calendar gives no dates for the inventory period: without
// them the stock-bill part of the voucher check would look at no bill at all and let
// the switch through unchecked. %1 is the year, %2 the period.
constexpr char kNoPeriodDates[] =
    "总账日历中没有存货核算当前期间（%1年第%2期）的起止日期，不能启用标准成本体系。";

constexpr char kCRLF[] = "\r\n";

// The first column of the first row, as a number (the checks read counts).
double FirstValue(const std::shared_ptr<rt::data::Recordset>& rs) {
  return rs->FieldValue(rt::Variant(0)).ToDouble();
}

}  // namespace

std::string CMStdCostPublic::StartStdCost(const std::string& sDsn) {
  return RunPublicCall(kStartStdCostPath, [&]() -> std::string {
    rt::host::SetAbort();
    BindContext(sDsn);
    ConnectionGuard cn(mDataSource->Connection());
    std::shared_ptr<rt::data::Recordset> rs;

    const std::string language = mDataSource->ParseObject()->LanguageID();
    // The answer when the data do not allow the switch: the recordset keeps its rows
    // but leaves the connection, which closes; the abort vote of the entry stands.
    auto refuse = [&](const char* message, const std::vector<rt::Variant>& values = {}) {
      std::string text = GetLocalText(message, language);
      if (!values.empty()) text = rt::lumo::FillParams(text, values);
      if (rs) {
        rs->SetActiveConnection(rt::Variant::Nothing());
        rs.reset();
      }
      cn.Close();
      return text;
    };

    if (stdcost::EqualsNumber(GetSystemProfile(sDsn, "IC", "ICClosed"), 1)) {
      rs = cn->Execute("select count(1) from t_icitem where ftrack<>81");
      if (FirstValue(rs) > 0) return refuse(kItemsNotPlannedPrice);

      if (stdcost::EqualsNumber(GetSystemProfile(sDsn, "IC", "MakeZanGuVoucher"), 1))
        return refuse(kEstimateReversalOn);

      const int32_t year = GetSystemProfile(sDsn, "IC", "CurrentYear").ToLong();
      const int32_t period = GetSystemProfile(sDsn, "IC", "CurrentPeriod").ToLong();
      double start = 0;
      double end = 0;
      // A calendar that fails raises its own error through the error path; one that
      // answers without the dates gets the refusal.
      if (!pub_function::CalendarPeriodRange(sDsn, year, period, start, end))
        return refuse(kNoPeriodDates, {rt::Variant(year), rt::Variant(period)});

      rt::lumo::TextBuilder sql;
      sql.Append("select top 1 1  from t_Voucher WHERE FYear=");
      sql.Append(std::to_string(year));
      sql.Append(" AND FPeriod=");
      sql.Append(std::to_string(period));
      sql.Append(" AND FTranType=820  ");
      sql.Append(std::string(kCRLF) + " Union All " + kCRLF);
      sql.Append(" Select top 1 1  from t_makevouchtemp  WHERE FYear=");
      sql.Append(std::to_string(year));
      sql.Append(" AND FPeriod=");
      sql.Append(std::to_string(period));
      sql.Append(std::string(kCRLF) + " Union All " + kCRLF);
      sql.Append(" select top 1 1 From icstockbill where isNull(fvchinterid,0) >0 AND FDate>='");
      sql.Append(stdcost::SqlDateText(start));
      sql.Append("' AND FDate<'");
      sql.Append(stdcost::SqlDateText(end));
      sql.Append("'");
      rs = cn->Execute(sql.Text());
      if (rs->RecordCount() > 0) return refuse(kVouchersThisPeriod);
    } else {
      rs = cn->Execute("select count(1) from icinvinitial");
      if (FirstValue(rs) > 0) return refuse(kOpeningBalancesExist);
      rs = cn->Execute("select count(1) from icstockbillEntry");
      if (FirstValue(rs) > 0) return refuse(kStockBillsExist);
    }

    // The costing method keeps its number (81) and takes the standard method's name.
    const std::string method_name = GetLocalText(kStdCostMethodName, language);
    // The name goes between quotes with its own quotes doubled: a catalogue may
    // translate it as "Coût d'achat standard".
    std::string quoted_name;
    for (char c : method_name) {
      quoted_name += c;
      if (c == '\'') quoted_name += '\'';
    }
    const std::string rename = rt::lumo::FillParams(
        "update t_SubMessage set FName='%1' where FInterID=81", {rt::Variant(quoted_name)});
    std::string batch1;
    for (const char* piece :
         {rename.c_str(), "update t_ICItem set FStandardCost=FPlanPrice",
          "update t_ICItem set FPOVAcctID=FAPAcctID", "update t_ICItem set ftrack=81"}) {
      batch1 += piece;
      batch1 += kCRLF;
    }
    cn->Execute(batch1);

    std::string batch2;
    for (const char* piece :
         {"update t_SystemProfile set FValue=0 where FCategory = 'StdCost' and FKey = "
          "'StdCostStrategy'",
          "update t1 set t1.FDeleted=1 from t_BASE_CostCenter t1 ",
          "Inner join t_submessage t2 on t1.FCCType=t2.FInterID ",
          "Where t2.FTypeID = 629 And t2.FID = 2 ", "update t3 set t3.FDeleted=1 ",
          "from t_BASE_CostCenter t1 ", "Inner join t_submessage t2 on t1.FCCType=t2.FInterID ",
          "inner join t_item t3 on t3.FItemID = t1.FItemID  ",
          "Where t2.FTypeID = 629 And t2.FID = 2 "}) {
      batch2 += piece;
      batch2 += kCRLF;
    }
    cn->Execute(batch2);
    cn->Execute("exec p_scm_StandardCost");

    rs.reset();
    cn.Close();
    rt::host::SetComplete();
    return std::string();
  });
}

}  // namespace r7m
