// MakeStdCostEffectRequest: proposes new standard unit costs for the items of one
// cost type and records the proposal as an effect requisition.
//
// A purchased item's new cost is its standard unit price of the cost type; a
// self-made item's is the cost type's calculated material, extra and process cost,
// used only once the cost type has been calculated. An item enters only where the
// new cost, rounded to the item's price decimals, differs from its planned price
// rounded the same way, once per kind of opening balance it has (stock on hand,
// work in process), so that the requisition shows what the change does to the
// value of the period's opening stock. All of it is set-based SQL on the one
// connection; the three temporary tables live on that connection.
#include <array>
#include <memory>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/connection_guard.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/dct_para_checks.h"

namespace r7m {
namespace {

using stdcost::ParaKind;

// Read on every call that gets past the first check. The cost type ends the name of
// a result table ("StdCost_CostCalResultMatCost_" + id), so it may not be negative.
constexpr std::array<stdcost::ParaSpec, 3> kParaSpecs = {{
    {"CostTypeID", ParaKind::kNameNumber},
    {"CurYear", ParaKind::kWholeNumber},
    {"CurPeriod", ParaKind::kWholeNumber},
}};

// Read only once an item qualifies: a call that proposes nothing never needs them.
constexpr std::array<stdcost::ParaSpec, 5> kRequisitionSpecs = {{
    {"InterID", ParaKind::kWholeNumber},
    {"ClassTypeID", ParaKind::kWholeNumber},
    {"BillNo", ParaKind::kQuotedText},
    {"DatBegin", ParaKind::kDate},
    {"DatEnd", ParaKind::kDate},
}};

// Appends lines to a TextBuilder, each followed by CR LF unless asked otherwise.
class Batch {
 public:
  explicit Batch(rt::lumo::TextBuilder& sql) : sql_(sql) {}
  void Line(const std::string& text) {
    sql_.Append(text);
    sql_.Append("\r\n");
  }
  void Run(const std::string& text) { sql_.Append(text); }

 private:
  rt::lumo::TextBuilder& sql_;
};

void Clear(rt::lumo::TextBuilder& sql) { sql.Remove(1, sql.Length()); }

// Batch A: the proposed entries, numbered, into #StdCostEffectRequestData.
void AppendGatherEntries(rt::lumo::TextBuilder& sql, bool calculated, const std::string& id,
                         const std::string& year, const std::string& period) {
  Batch b(sql);
  if (calculated) {
    b.Line(
        "SELECT FItemID,FItemType, sum(isnull(FMatCost,0) + isnull(FExtraCost,0)+ "
        "isnull(FProcCost,0)) as FStdCost INTO #StdCost_CostCalResultMatCost_" +
        id + " FROM StdCost_CostCalResultMatCost_" + id + " GROUP BY FItemID,FItemType");
  }
  b.Line("--外购物料标准单价维护中的外购物料");
  b.Line("SELECT IDENTITY(INT,1,1) as FIndex,* INTO #StdCostEffectRequestData from (");
  b.Line(
      "SELECT u1.FItemID as FItemID,v2.FUnitID as FUnit,v3.FInventoryType,"
      "ISNULL(v3.FInventoryQty,0) AS FInventoryQty,");
  b.Line(
      "Round(v2.Fplanprice,v2.FPriceDecimal) as FOriginalPrice,ISNULL(v3.FAmount,0) as "
      "FOriginalAmount,Round(u1.FStdPrice,v2.FPriceDecimal) as FCurPrice,0 as FCurAmount");
  b.Line("FROM StdCost_ItemStdPriceEntry u1");
  b.Line("INNER JOIN StdCost_ItemStdPrice v1 ON u1.FID = v1.FID");
  b.Line("INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID");
  b.Line("LEFT OUTER JOIN");
  b.Line(
      "(SELECT FItemID,SUM(FBegQty) as FInventoryQty,SUM(FBegBal-FBegDiff) AS FAmount,1 as "
      "FInventoryType  FROM ICInvbal WHERE FYear = '" +
      year + "' AND FPeriod = '" + period + "' Group by FItemID ");
  b.Line("Union All");
  const std::string wip_branch =
      "SELECT FMaterielID as FItmeID,SUM(FBegUnInQty+FBegUnOutQty) as "
      "FInventoryQty,SUM(FUsedAmount) AS FAmount,2 as FInventoryType  from StdCost_ObjDetail "
      "WHERE FYear = '" +
      year + "' AND FPeriod = '" + period + "' GROUP BY FMaterielID) v3 ON u1.FItemID = v3.FItemID";
  b.Line(wip_branch);
  b.Line("Where v1.FCOSTTYPEID = " + id +
         "  AND u1.FStdPrice > 0  AND v2.FErpclsID = 1 AND  Round(v2.Fplanprice,v2.FPriceDecimal) "
         "<> Round(u1.FStdPrice,v2.FPriceDecimal) ");
  if (calculated) {
    b.Line("Union All");
    b.Line("--计算结果表中的自制物料");
    b.Line(
        "SELECT u1.FItemID as FItemID,v2.FUnitID as FUnit,v3.FInventoryType,"
        "ISNULL(v3.FInventoryQty,0) AS FInventoryQty,Round(v2.Fplanprice,v2.FPriceDecimal) as "
        "FOriginalPrice,");
    b.Line(
        "ISNULL(v3.FAmount,0) as FOriginalAmount,Round(u1.FStdCost,v2.FPriceDecimal) as "
        "FCurPrice,0 as FCurAmount");
    b.Line("FROM #StdCost_CostCalResultMatCost_" + id + " u1");
    b.Line("INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID");
    b.Line("LEFT OUTER JOIN");
    b.Line(
        "(SELECT FItemID,SUM(FBegQty) as FInventoryQty,SUM(FBegBal-FBegDiff) AS FAmount,1 as "
        "FInventoryType  FROM ICInvbal WHERE FYear = '" +
        year + "' AND FPeriod = '" + period + "'  Group by FItemID ");
    b.Line("Union All");
    b.Line(wip_branch);
    b.Run(
        "WHERE u1.FItemType <> 1 AND u1.FStdCost > 0  AND "
        "Round(v2.Fplanprice,v2.FPriceDecimal) <> Round(u1.FStdCost,v2.FPriceDecimal) ");
  }
  b.Line(") U");
}

// Batch B: the unit price of the work-in-process entries.
void AppendWipPrices(rt::lumo::TextBuilder& sql, const std::string& year,
                     const std::string& period) {
  Batch b(sql);
  b.Line(
      "UPDATE u1 SET u1.FOriginalPrice = CASE WHEN FBegUnOutQty=0 THEN 0 ELSE "
      "Round(CONVERT(DECIMAL(23,10),v1.FUsedAmount)/v1.FBegUnOutQty,v2.FPriceDecimal) END");
  b.Line("FROM #StdCostEffectRequestData u1 ");
  b.Line("INNER JOIN t_ICItem v2 ON u1.FItemID = v2.FItemID");
  b.Line("INNER JOIN (");
  b.Line(
      "     SELECT FMaterielID,2 AS FInventoryType,SUM(FUsedAmount) AS "
      "FUsedAmount,SUM(FBegUnInQty+FBegUnOutQty) AS FBegUnOutQty ");
  b.Line("     FROM StdCost_ObjDetail WHERE FYear = '" + year + "' AND FPeriod = '" + period + "'");
  b.Line("     GROUP BY FMaterielID");
  b.Line(") v1 ON u1.FItemID = v1.FMaterielID");
  b.Line("Where IsNull(u1.FInventoryType, 0) = 2");
}

// Batch C: the opening stock valued at the new cost, each balance row rounded on
// its own, into #TempICInvBal.
void AppendStockAtNewCost(rt::lumo::TextBuilder& sql, const std::string& id,
                          const std::string& year, const std::string& period) {
  Batch b(sql);
  b.Line("");
  b.Line("IF ISNULL(OBJECT_ID('TEMPDB..#TempICInvBal'),0)<>0 DROP TABLE #TempICInvBal");
  b.Line("CREATE TABLE #TempICInvBal");
  b.Line("(");
  b.Line("    FItemID        INT NOT NULL DEFAULT 0,");
  b.Line("    FBegQty        DECIMAL(23,10) NOT NULL DEFAULT 0,");
  b.Line("    FPlanPrice     DECIMAL(23,10) NOT NULL DEFAULT 0,");
  b.Line("    FAmount        DECIMAL(23,10) NOT NULL DEFAULT 0");
  b.Line(")");
  b.Line("INSERT INTO #TempICInvBal(FItemID,FBegQty,FPlanPrice,FAmount)");
  b.Line("SELECT t1.FItemID,t1.FBegQty,v.FStdPrice,ROUND(t1.FBegQty * v.FStdPrice,2)");
  b.Line("FROM ICInvbal t1");
  b.Line("INNER JOIN t_ICItem t2 ON t2.FItemID=t1.FItemID");
  b.Line("INNER JOIN StdCost_ItemStdPriceEntry v ON v.FItemID=t1.FItemID");
  b.Line("INNER JOIN StdCost_ItemStdPrice u ON u.FID=v.FID");
  b.Line("WHERE t1.FYear=" + year + " AND t1.FPeriod=" + period +
         " AND t1.FBegQty<>0 AND t2.FErpclsID = 1 AND u.FCostTypeID=" + id +
         " AND v.FStdPrice<>0 ");
  b.Line("");
  b.Line("INSERT INTO #TempICInvBal(FItemID,FBegQty,FPlanPrice,FAmount)");
  b.Line("SELECT t1.FItemID,t1.FBegQty,t3.FStdCost,ROUND(t1.FBegQty * t3.FStdCost,2)");
  b.Line("FROM ICInvbal t1");
  b.Line("INNER JOIN t_ICItem t2 ON t2.FItemID=t1.FItemID");
  b.Line("INNER JOIN ");
  b.Line("(");
  b.Line(
      "     SELECT a.FItemID,a.FItemType, SUM(ROUND(ISNULL(a.FMatCost,0),b.FPriceDecimal) + "
      "ROUND(ISNULL(a.FExtraCost,0),b.FPriceDecimal)+ "
      "ROUND(ISNULL(a.FProcCost,0),b.FPriceDecimal)) as FStdCost");
  b.Line("     FROM StdCost_CostCalResultMatCost_" + id + " a");
  b.Line("     INNER JOIN t_ICItem b ON b.FItemID=a.FItemID");
  b.Line("     GROUP BY a.FItemID,a.FItemType");
  b.Line(") t3 ON t3.FItemID=t1.FItemID");
  b.Line("WHERE t1.FYear=" + year + " AND t1.FPeriod=" + period +
         " AND t1.FBegQty<>0 AND t3.FStdCost<>0 AND t3.FItemType <> 1");
  b.Line("");
  b.Line("");
}

// Batch D: the header and the entries. The request date is today, held within the
// caller's date range.
void AppendRequisition(rt::lumo::TextBuilder& sql, const stdcost::CheckedPara& para) {
  const std::string& inter_id = para.Sql("InterID");
  const std::string& class_type_id = para.Sql("ClassTypeID");
  const std::string& bill_no = para.Sql("BillNo");
  const std::string& begin = para.Sql("DatBegin");
  const std::string& end = para.Sql("DatEnd");
  const std::string& id = para.Sql("CostTypeID");
  Batch b(sql);
  b.Line("DECLARE @FDate DATETIME");
  b.Line("SET @FDate = CONVERT(CHAR(10),GETDATE(),120)");
  b.Line(
      "INSERT INTO "
      "StdCost_EffectRequisition(FID,FClassTypeID,FBillNo,FStatus,FReQustDate,FCostType)");
  b.Line("SELECT " + inter_id + " as FID," + class_type_id + " as FClassTypeID,'" + bill_no +
         "' as FBillNo,0 as FStatus,");
  b.Line("CASE WHEN @FDate < '" + begin + "' THEN '" + begin + "' WHEN @FDate >= '" + begin +
         "' AND @FDate <= '" + end + "' THEN @FDate WHEN @FDate > '" + end + "' THEN '" + end +
         "' END as FReQustDate,");
  b.Line(id + " as FCostType");
  b.Line(
      "INSERT INTO "
      "StdCost_EffectRequisitionEntry(FID,FIndex,FItemID,FUnit,FInventoryType,FInventoryQty,"
      "FOriginalPrice,FOriginalAmount,FCurPrice,FCurAmount)");
  b.Line("SELECT " + inter_id +
         " as FID,FIndex,FItemID,FUnit,isnull(FInventoryType,1) as "
         "FInventoryType,isnull(FInventoryQty,0) as "
         "FInventoryQty,FOriginalPrice,FOriginalAmount,FCurPrice,FCurAmount from "
         "#StdCostEffectRequestData");
}

// Batch E: the new amounts, then the differences from the final amounts.
void AppendAmounts(rt::lumo::TextBuilder& sql, const std::string& inter_id) {
  Batch b(sql);
  b.Line(
      "UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = ROUND(FCurPrice * "
      "FInventoryQty,2) WHERE FID = " +
      inter_id);
  b.Line("UPDATE T1");
  b.Line("SET T1.FCurAmount=T2.FAmount");
  b.Line("FROM StdCost_EffectRequisitionEntry T1");
  b.Line("INNER JOIN");
  b.Line("(");
  b.Line("    SELECT FItemID,SUM(FAmount) AS FAmount FROM #TempICInvBal GROUP BY FItemID");
  b.Line(")T2 ON T2.FItemID=T1.FItemID");
  b.Line("WHERE T1.FID = " + inter_id + " AND T1.FInventoryType=1");
  b.Line("");
  b.Line("UPDATE StdCost_EffectRequisitionEntry SET FCurAmount = FOriginalAmount WHERE FID = " +
         inter_id + " AND FInventoryQty=0 ");
  b.Line(
      "UPDATE StdCost_EffectRequisitionEntry SET FMarginPrice = FCurPrice - FOriginalPrice "
      "WHERE FID = " +
      inter_id);
  b.Line(
      "UPDATE StdCost_EffectRequisitionEntry SET FMarginAmount = FCurAmount - FOriginalAmount "
      "WHERE FID = " +
      inter_id);
}

}  // namespace

bool CMStdCostPublic::MakeStdCostEffectRequest(
    const std::string& sDsn, const std::shared_ptr<rt::lumo::Dictionary>& dctPara) {
  return RunPublicCall(kMakeStdCostEffectRequestPath, [&]() -> bool {
    if (!dctPara) {
      rt::host::SetAbort();
      return false;
    }
    BindContext(sDsn);
    ConnectionGuard cn(mDataSource->Connection());
    stdcost::CheckedPara para(*dctPara, kParaSpecs, kCMStdCostPublicSource);
    const std::string& id = para.Sql("CostTypeID");

    std::shared_ptr<rt::data::Recordset> rs =
        cn->Execute("SELECT 1 FROM stdcost_costcalcosttypeinfo WHERE FCostTypeID = " + id);
    const bool calculated = rs && rs->RecordCount() > 0;
    rs.reset();

    const std::string& year = para.Sql("CurYear");
    const std::string& period = para.Sql("CurPeriod");
    auto sql = std::make_shared<rt::lumo::TextBuilder>();
    AppendGatherEntries(*sql, calculated, id, year, period);
    cn->Execute(sql->Text());

    sql = std::make_shared<rt::lumo::TextBuilder>();
    AppendWipPrices(*sql, year, period);
    cn->Execute(sql->Text());
    Clear(*sql);
    AppendStockAtNewCost(*sql, id, year, period);
    cn->Execute(sql->Text());

    rs = cn->Execute(" SELECT 1 FROM #StdCostEffectRequestData ");
    if (!rs || rs->RecordCount() == 0) {
      // Nothing to propose: the temporary tables go with the connection.
      rt::host::SetAbort();
      cn.Close();
      rs.reset();
      sql.reset();
      return false;
    }
    rs.reset();

    para.Check(kRequisitionSpecs);
    sql = std::make_shared<rt::lumo::TextBuilder>();
    AppendRequisition(*sql, para);
    cn->Execute(sql->Text());

    sql = std::make_shared<rt::lumo::TextBuilder>();
    AppendAmounts(*sql, para.Sql("InterID"));
    cn->Execute(sql->Text());

    cn->Execute("DROP TABLE #TempICInvBal");
    cn->Execute("DROP TABLE #StdCostEffectRequestData");
    if (calculated) cn->Execute("DROP TABLE #StdCost_CostCalResultMatCost_" + id);

    cn.Close();
    sql.reset();
    rt::host::SetComplete();
    return true;
  });
}

}  // namespace r7m
