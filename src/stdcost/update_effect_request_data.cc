// UpdateEffectRequestData: makes an effect requisition take effect.
//
// The requisition's new unit costs go everywhere the suite keeps an item's standard
// cost or values stock and work in process at it: the opening work in process and
// with it the operation-cost opening balances, the items' planned price and
// standard data, the stock bills from a given date on. The period's calculation
// results are kept as a snapshot first and a calculated cost type's results then
// take effect; with the period closed for costing, the hours bills get their
// standard rates. Everything after the profile entry goes to the database as one
// batch, one round trip, whatever the size of the account set.
#include <array>
#include <memory>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/connection_guard.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/dct_para_checks.h"
#include "src/stdcost/effect_blocks.h"

namespace r7m {
namespace {

using stdcost::ParaKind;
using stdcost::ParaSpec;

// Spliced by every call.
constexpr std::array<ParaSpec, 4> kAlwaysSpliced = {{
    {"CostTypeID", ParaKind::kNameNumber},  // ends result table names
    {"YearPeriod", ParaKind::kYearPeriod},
    {"InterID", ParaKind::kWholeNumber},
    {"DateBegin", ParaKind::kDate},
}};
// Spliced by the work-in-process blocks and the hour rates.
constexpr std::array<ParaSpec, 2> kPeriodKeys = {{
    {"CurYear", ParaKind::kWholeNumber},
    {"CurPeriod", ParaKind::kWholeNumber},
}};
constexpr std::array<ParaSpec, 1> kAdjustmentBills = {{{"InvTypeInterIDs", ParaKind::kIdList}}};
constexpr std::array<ParaSpec, 1> kChecker = {{{"UserID", ParaKind::kWholeNumber}}};

class Lines {
 public:
  explicit Lines(rt::lumo::TextBuilder& sql) : sql_(sql) {}
  Lines& operator()(const std::string& line) {
    sql_.Append(line);
    sql_.Append("\r\n");
    return *this;
  }

 private:
  rt::lumo::TextBuilder& sql_;
};

// Blocks 1 and 2: the opening work in process at the new cost, then the
// operation-cost opening balances from it; `raise_only` keeps balances from going
// down (block 1).
void AppendOpeningWip(rt::lumo::TextBuilder& sql, const std::string& year,
                      const std::string& period, const std::string& inter_id, bool raise_only) {
  Lines line(sql);
  const std::string wip_of_requisition = "WHERE u1.FYear = '" + year + "' AND u1.FPeriod = '" +
                                         period + "' AND v1.FID = " + inter_id +
                                         " AND v1.FInventoryType= 2";
  line("--期初在产品");
  line("UPDATE u1 SET u1.FPrice = v1.FCurPrice");
  line("FROM StdCost_ObjDetail u1");
  line("INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID");
  line(wip_of_requisition);
  line(
      "UPDATE u1 SET u1.FUsedAmount = ISNULL(u1.FPrice,0) * (ISNULL(u1.FBegUninQty,0) + "
      "ISNULL(u1.FBegUnOutQty,0))");
  line("FROM StdCost_ObjDetail u1");
  line("INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FMaterielID = v1.FItemID");
  line(wip_of_requisition);
  line("UPDATE u1 SET u1.FBegBal = v1.FUsedAmount");
  line("FROM OPCostInitBalance u1 INNER JOIN");
  line(
      "(SELECT FICMOInterID,FCostObjID,FCostCenterID,FCostItemID,SUM(FUsedAmount) as "
      "FUsedAmount from StdCost_ObjDetail");
  line("GROUP BY FICMOInterID,FCostObjID,FCostCenterID,FCostItemID) v1");
  line(
      "ON u1.FICMOInterID = v1.FICMOInterID AND u1.FCostObjID = v1.FCostObjID AND "
      "u1.FCostCenterID = v1.FCostCenterID AND u1.FCostItemID = v1.FCostItemID");
  if (raise_only) line("Where v1.FUsedAmount > u1.FBegBal");
}

// Block 3: the planned price of the items' logistics data.
void AppendPlanPrices(rt::lumo::TextBuilder& sql, const std::string& inter_id) {
  Lines line(sql);
  line("--更新物料物流资料的计划单价");
  line("UPDATE u1 SET u1.FPlanPrice = v1.FCurPrice");
  line("FROM t_ICItemMaterial u1");
  line("INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FItemID = v1.FItemID");
  line("Where v1.FID = " + inter_id);
}

// Block 4: the items' standard cost, and their other standard data from the cost
// type's setup bills.
void AppendStandardData(rt::lumo::TextBuilder& sql, const std::string& inter_id,
                        const std::string& cost_type_id) {
  Lines line(sql);
  line("--更新物料的标准数据");
  line("UPDATE u1 SET u1.FStandardCost = v1.FCurPrice");
  line("FROM t_ICItemStandard u1");
  line("INNER JOIN StdCost_EffectRequisitionEntry v1 ON u1.FItemID = v1.FItemID");
  line("Where v1.FID = " + inter_id);
  line(
      "UPDATE u1  SET u1.FCBAppendRate = v1.FSurcharge,u1.FCBAppendProject = v1.FSurCostItemID "
      "FROM t_ICItemStandard u1");
  line("INNER JOIN StdCost_ItemStdPriceEntry v1 ON u1.FItemID = v1.FItemID");
  line("INNER JOIN StdCost_ItemStdPrice v2 ON v1.FID = v2.FID");
  line("Where v2.FCOSTTYPEID = " + cost_type_id);
  line("UPDATE u1 SET u1.FCostBOMID = v1.FBomInterID FROM  t_ICItemStandard u1");
  line(
      "INNER JOIN(SELECT DISTINCT FItemID,FBomInterID FROM StdCost_BomSetupEntry WHERE FID "
      "IN(SELECT FID FROM StdCost_BomSetup WHERE FCostTypeID = " +
      cost_type_id + ")) v1 ON u1.FItemID = v1.FItemID");
  line("UPDATE u1 SET u1.FCBRouting = v1.FRoutingID FROM t_ICItemStandard u1");
  line(
      "INNER JOIN(SELECT DISTINCT FItemID,FRoutingID FROM StdCost_RoutingSetEntry WHERE FID "
      "IN(SELECT FID FROM StdCost_RoutingSet WHERE FCostTypeID = " +
      cost_type_id + ")) v1 ON u1.FItemID = v1.FItemID");
  line("UPDATE u1 SET u1.FOutMachFee = v1.FAmount FROM t_ICItemStandard u1");
  line(
      "INNER JOIN(SELECT DISTINCT FItemID,FAmount FROM StdCost_WGStdMachiningEntry WHERE FID "
      "IN(SELECT FID FROM StdCost_WGStdMachining WHERE FCostTypeID = " +
      cost_type_id + ")) v1 ON u1.FItemID = v1.FItemID");
}

// Block 5: the stock bills from `date_begin` on, at the new cost.
void AppendStockBills(rt::lumo::TextBuilder& sql, const std::string& date_begin,
                      const std::string& inter_id) {
  Lines line(sql);
  line("UPDATE u1 SET u1.FPrice = v2.FCurPrice,u1.FAmount = Round(u1.FQty * v2.FCurPrice,2),");
  line(
      "u1.FAuxPrice = Round((v2.FCurPrice * "
      "cast((ISNULL(v3.FCoefficient,1)+ISNULL(v3.FScale,0))as decimal(23,10))),v4.FPriceDecimal),");
  line("u1.FPlanPrice =v2.FCurPrice,u1.FPlanAmount =Round(u1.FQty * v2.FCurPrice,2),");
  line(
      "u1.FAuxPlanPrice = Round((v2.FCurPrice * "
      "cast((ISNULL(v3.FCoefficient,1)+ISNULL(v3.FScale,0))as decimal(23,10))),v4.FPriceDecimal) ");
  line("FROM ICStockBillEntry u1");
  line("INNER JOIN ICStockBill v1 ON u1.FInterID = v1.FInterID");
  line("INNER JOIN StdCost_EffectRequisitionEntry v2 ON u1.FItemID = v2.FItemID");
  line("INNER JOIN t_MeasureUnit v3 ON u1.FUnitID = v3.FMeasureUnitID");
  line("INNER JOIN t_ICItem v4 ON u1.FItemID = v4.FItemID");
  line(
      "WHERE (v1.FTranType in(2,10,21,24,28,29,40,41,43) or (v1.FTranType=1 and "
      "ISNULL(u1.FSourceInterId,0)=0)) AND v1.FDate >= '" +
      date_begin + "'");
  line("AND v2.FID = " + inter_id);
}

}  // namespace

bool CMStdCostPublic::UpdateEffectRequestData(
    const std::string& sDsn, const std::shared_ptr<rt::lumo::Dictionary>& dctPara) {
  return RunPublicCall(kUpdateEffectRequestDataPath, [&]() -> bool {
    BindContext(sDsn);
    ConnectionGuard cn(mDataSource->Connection());
    if (!dctPara) {
      throw rt::ComError(rt::kErrObjectNotSet, kCMStdCostPublicSource,
                         "Object variable or With block variable not set");
    }
    const rt::lumo::Dictionary& para_in = *dctPara;

    // Which blocks apply is known from the caller's values alone; only the values
    // that this call splices are checked, before the first statement.
    const bool wip_raise_only =
        stdcost::EqualsNumber(para_in.Value("InventoryType", rt::Variant(0)), 2);
    const rt::Variant closed = para_in.Value("Closed");
    const bool closed_open = stdcost::EqualsNumber(closed, 0);
    const bool closed_final = stdcost::EqualsNumber(closed, 1);
    stdcost::CheckedPara para(para_in, kAlwaysSpliced, kCMStdCostPublicSource);
    if (wip_raise_only || closed_open || closed_final) para.Check(kPeriodKeys);
    if (wip_raise_only) {
      para.Check(kAdjustmentBills);
      if (para.Has("InvTypeInterIDs") && !para.Sql("InvTypeInterIDs").empty()) para.Check(kChecker);
    }

    const std::string& cost_type_id = para.Sql("CostTypeID");
    std::shared_ptr<rt::data::Recordset> rs = cn->Execute(
        "SELECT 1 FROM stdcost_costcalcosttypeinfo WHERE FCostTypeID = " + cost_type_id);
    const bool calculated = rs && rs->RecordCount() > 0;
    rs.reset();

    auto sql = std::make_shared<rt::lumo::TextBuilder>();
    Lines line(*sql);
    line("SET NOCOUNT ON");
    line(
        "IF NOT EXISTS(SELECT 1 FROM T_SystemProfile WHERE FCategory='StdCost' AND "
        "Fkey='CarriedCostStartYearPeriod')");
    line("INSERT INTO T_SystemProfile(FCategory,FKey,FValue,FReadonly,FDescription,FLevel)");
    line("VALUES('StdCost','CarriedCostStartYearPeriod','" + para.Sql("YearPeriod") + "',0,N'',2)");
    cn->Execute(sql->Text());
    sql->Remove(1, sql->Length());

    const std::string& inter_id = para.Sql("InterID");
    if (wip_raise_only) {
      AppendOpeningWip(*sql, para.Sql("CurYear"), para.Sql("CurPeriod"), inter_id,
                       /*raise_only=*/true);
      const std::string& bills = para.Sql("InvTypeInterIDs");
      if (!bills.empty()) {
        line("UPDATE ICPlanAdjPrice SET FCheckerID = " + para.Sql("UserID") +
             ",FStatus = 1,FCheckDate = GetDate() WHERE FInterID in (" + bills + ")");
      }
    }
    if (closed_open) {
      AppendOpeningWip(*sql, para.Sql("CurYear"), para.Sql("CurPeriod"), inter_id,
                       /*raise_only=*/false);
    }
    if (wip_raise_only || closed_open) AppendPlanPrices(*sql, inter_id);
    AppendStandardData(*sql, inter_id, cost_type_id);
    AppendStockBills(*sql, para.Sql("DateBegin"), inter_id);
    stdcost::AppendSnapshotBlock(*sql, para.Sql("YearPeriod"));
    if (calculated) stdcost::AppendPromotionBlock(*sql, cost_type_id);
    if (closed_final) {
      stdcost::AppendHourRateBlock(*sql, para.Sql("CurYear"), para.Sql("CurPeriod"), cost_type_id);
    }
    cn->Execute(sql->Text());

    rt::host::SetComplete();
    cn.Close();
    rs.reset();
    sql.reset();
    return true;
  });
}

}  // namespace r7m
