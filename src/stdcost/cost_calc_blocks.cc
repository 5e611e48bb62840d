// The snapshot and the promotion of the cost-calculation results.
//
// The snapshot keeps, per year-period, what the results in force looked like when
// the first requisition of the period was applied: the variance reports of a closed
// period read the history, never the live tables, which later calculations rewrite.
// The promotion then makes a calculated cost type's figures the ones in force, item
// by item, so items the calculation did not cover keep their old results.

#include <string>

#include "src/stdcost/effect_blocks.h"

namespace r7m::stdcost {
namespace {

// Writes each piece it is given as one line of the batch, ending it with CRLF, so every statement
// stands on its own line and an empty piece leaves a blank line between groups.
class Lines {
 public:
  // Holds a reference only: the TextBuilder must outlive the Lines object, which each block keeps
  // on its stack.
  explicit Lines(rt::lumo::TextBuilder& sql) : sql_(sql) {}
  Lines& operator()(const std::string& line) {
    sql_.Append(line);
    sql_.Append("\r\n");
    return *this;
  }

 private:
  rt::lumo::TextBuilder& sql_;
};

}  // namespace

// Appends one guarded block that copies every live result table into its _History twin, each row
// tagged with year_period. The guard tests only StdCost_CostCalResult_History: when that table
// already holds rows of the period, nothing in the block runs, so the first run for a period fixes
// the snapshot and later runs leave it alone. year_period is spliced between single quotes as
// given, for example '2011.03'.
void AppendSnapshotBlock(rt::lumo::TextBuilder& sql, const std::string& year_period) {
  const std::string& yp = year_period;
  Lines line(sql);
  line("IF NOT EXISTS(SELECT 1 FROM StdCost_CostCalResult_History WHERE FYearPeriod = '" + yp +
       "')");
  line("BEGIN");
  // Inside the guard, each history table is first cleared of the period's rows and then filled. A
  // period that has rows in some other history table but none in the guarded one therefore still
  // ends with a single copy in each table.
  line("    DELETE FROM StdCost_CostCalResult_History WHERE FYearPeriod = '" + yp + "'");
  line("    INSERT INTO StdCost_CostCalResult_History(FYearPeriod,FCostTypeID,FItemID,FCostValue)");
  line("    SELECT '" + yp +
       "'as FYearPeriod, FCostTypeID,FItemID,FCostValue FROM StdCost_CostCalResult");
  line("    DELETE FROM StdCost_CostCalResultMatCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalResultMatCost_History(FYearPeriod,FCostTypeID,FItemID,FCostItemID,FItemType,"
      "FLevels,FMatCost,FExtraCost,FProcCost)");
  // The MatCost, ProcCost, MatInfoEntry and MatInfo copies keep FCostTypeID. The history therefore
  // holds the rows of every cost type present in the live tables, not only cost type 1.
  line("    SELECT '" + yp +
       "'as "
       "FYearPeriod,FCostTypeID,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,"
       "FProcCost FROM StdCost_CostCalResultMatCost");
  line("    DELETE FROM StdCost_CostCalResultProcCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalResultProcCost_History(FYearPeriod,FCostTypeID,FItemID,FCostItemID,"
      "FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,"
      "FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,"
      "FOperCostItemID,FOperAtachCost,FIsOut)");
  line("    SELECT '" + yp +
       "'as "
       "FYearPeriod,FCostTypeID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,"
       "FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,"
       "FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,"
       "FIsOut FROM StdCost_CostCalResultProcCost");
  line("    DELETE FROM StdCost_CostCalMatInfoEntry_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalMatInfoEntry_History(FYearPeriod,FCostTypeID,FParentItemID,FItemType,"
      "FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,"
      "FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,"
      "FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)");
  line("    SELECT '" + yp +
       "'as "
       "FYearPeriod,FCostTypeID,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,"
       "FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,"
       "FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,"
       "FWGStdPCostItemID,FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry");
  line("    DELETE FROM StdCost_CostCalMatInfo_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalMatInfo_History(FYearPeriod,FCostTypeID,FItemID,FItemType,FLevels)");
  line("    SELECT '" + yp +
       "'as FYearPeriod,FCostTypeID,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo");
  // The price-entry history has no period column, so its rows for the period are found through the
  // FID of the price-bill history. This DELETE must run before the bill history's own DELETE
  // below, which would otherwise leave no FID to match.
  line(
      "    DELETE FROM StdCost_ItemStdPriceEntry_History WHERE FID IN (SELECT FID FROM "
      "StdCost_ItemStdPrice_History WHERE FYearPeriod = '" +
      yp + "')");
  line(
      "    INSERT INTO "
      "StdCost_ItemStdPriceEntry_History(FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID)");
  // Only entries of bills whose FCostTypeID is 1 are copied, matching the bill-header copy below.
  // Price bills of other cost types stay out of the history.
  line(
      "    SELECT FID,FIndex,FItemID,FStdPrice,FSurcharge,FSurCostItemID FROM "
      "StdCost_ItemStdPriceEntry WHERE FID IN (SELECT FID FROM StdCost_ItemStdPrice WHERE "
      "FCostTypeID = 1)");
  line("    DELETE FROM StdCost_ItemStdPrice_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_ItemStdPrice_History(FID,FYearPeriod,FClassTypeID,FBillNo,FCostTypeID,FDate,"
      "FBiller,FIsImport)");
  line("    SELECT FID,'" + yp +
       "'as FYearPeriod,FClassTypeID,FBillNo,FCostTypeID,FDate,FBiller,FIsImport FROM "
       "StdCost_ItemStdPrice WHERE FCostTypeID = 1");
  // The carried-cost tables have no FCostTypeID, so their whole content is copied for the period.
  line("    DELETE FROM StdCost_CostCalCarriedCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedCost_History(FYearPeriod,FType,FItemID,FLevels,FCostItemID,FAmount)");
  line("    SELECT '" + yp +
       "'as FYearPeriod, FType,FItemID,FLevels,FCostItemID,FAmount FROM "
       "StdCost_CostCalCarriedCost");
  line("");
  line("    DELETE FROM StdCost_CostCalCarriedProcCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedProcCost_History(FYearPeriod,FType,FItemID,FLevels,FCostItemID,"
      "FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,"
      "FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,"
      "FLaborSetupProcCost)");
  line("    SELECT '" + yp +
       "'as "
       "FYearPeriod,FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,"
       "FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,"
       "FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost");
  line("");
  line("    DELETE FROM StdCost_CostCalCarriedMatCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedMatCost_History(FYearPeriod,FType,FItemID,FLevels,FItemDetailID,"
      "FCostItemID,FQty,FUnitPrice,FAmount)");
  line("    SELECT '" + yp +
       "'as FYearPeriod,FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount "
       "FROM StdCost_CostCalCarriedMatCost");
  line("");
  line("    DELETE FROM StdCost_CostCalCarriedAttachCost_History WHERE FYearPeriod = '" + yp + "'");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedAttachCost_History(FYearPeriod,FType,FAttachType,FItemID,FLevels,"
      "FCostItemID,FCostCenterID,FAmount)");
  line("    SELECT '" + yp +
       "'as FYearPeriod,FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM "
       "StdCost_CostCalCarriedAttachCost");
  line("");
  line("END");
}

// Appends a block that makes the figures of the calculated cost type cost_type_id the figures of
// cost type 1, reading each StdCost_<table>_<id> table. cost_type_id is spliced as given into the
// table names, so "3" reads StdCost_CostCalResult_3.
void AppendPromotionBlock(rt::lumo::TextBuilder& sql, const std::string& cost_type_id) {
  const std::string& id = cost_type_id;
  Lines line(sql);
  // One DELETE per table: rows of every cost type go for the items that the cost
  // type's own table covers, then that table's rows come in as cost type 1.
  auto replace_items = [&](const char* table, const char* key) {
    // Example with table StdCost_CostCalResult, key FItemID and id 3: DELETE FROM
    // StdCost_CostCalResult WHERE FItemID IN(SELECT DISTINCT FItemID FROM StdCost_CostCalResult_3
    // WHERE FItemID IN (SELECT DISTINCT FItemID FROM StdCost_CostCalResult)). An item that is in
    // the live table but not in _3 keeps its rows.
    line(std::string("DELETE FROM ") + table + " WHERE " + key + " IN(SELECT DISTINCT " + key +
         " FROM " + table + "_" + id + " WHERE " + key + " IN (SELECT DISTINCT " + key + " FROM " +
         table + ")) ");
  };
  // An SQL comment line in the batch text that marks where the promotion statements start; it has
  // no effect when the batch runs.
  line("--生效数据");
  // Each table is cleared for the covered items before its INSERT. Reversing the order would
  // delete the rows just promoted along with the old ones.
  replace_items("StdCost_CostCalResult", "FItemID");
  line("INSERT INTO StdCost_CostCalResult(FCostTypeID,FType,FItemID,FCostValue)");
  // The SELECT writes the literal 1 in place of the source's cost type, so every promoted row
  // lands under cost type 1 whatever id it was calculated under.
  line("SELECT 1,FType,FItemID,FCostValue FROM StdCost_CostCalResult_" + id);
  replace_items("StdCost_CostCalResultMatCost", "FItemID");
  line(
      "INSERT INTO "
      "StdCost_CostCalResultMatCost(FCostTypeID,FType,FItemID,FCostItemID,FItemType,FLevels,"
      "FMatCost,FExtraCost,FProcCost)");
  line(
      "SELECT 1,FType,FItemID,FCostItemID,FItemType,FLevels,FMatCost,FExtraCost,FProcCost FROM "
      "StdCost_CostCalResultMatCost_" +
      id);
  replace_items("StdCost_CostCalResultProcCost", "FItemID");
  line(
      "INSERT INTO "
      "StdCost_CostCalResultProcCost(FCostTypeID,FType,FRoutingID,FItemID,FCostItemID,"
      "FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,FMacRunProcCost,FLaborRunHour,"
      "FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost,"
      "FOperCostItemID,FOperAtachCost,FIsOut)");
  line(
      "SELECT "
      "1,FType,FRoutingID,FItemID,FCostItemID,FCostCenterID,FWorkCenterID,FOperID,FMacRunHour,"
      "FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,"
      "FLaborSetupHour,FLaborSetupProcCost,FOperCostItemID,FOperAtachCost,FIsOut FROM "
      "StdCost_CostCalResultProcCost_" +
      id);
  // Material-info entries are keyed by parent item, so a parent covered by the calculation loses
  // all of its old component rows, including components the new calculation no longer lists.
  replace_items("StdCost_CostCalMatInfoEntry", "FParentItemID");
  line(
      "INSERT INTO "
      "StdCost_CostCalMatInfoEntry(FCostTypeID,FType,FParentItemID,FItemType,FStdBomID,"
      "FYieldRate,FItemID,FLevels,FSubItemType,FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,"
      "FUnitStdCost,FAllStdCost,FCostItemID,FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,"
      "FWGStdPCost,FWGStdPCostItemID,FOperCostItemID,FOperAtachCost)");
  line(
      "SELECT "
      "1,FType,FParentItemID,FItemType,FStdBomID,FYieldRate,FItemID,FLevels,FSubItemType,"
      "FNeedQty,FScrapRate,FNeedQtyAll,FMaterialStdCost,FUnitStdCost,FAllStdCost,FCostItemID,"
      "FAtachRate,FAtachCost,FAtachCostItemID,FOperCost,FWGStdPCost,FWGStdPCostItemID,"
      "FOperCostItemID,FOperAtachCost FROM StdCost_CostCalMatInfoEntry_" +
      id);
  replace_items("StdCost_CostCalMatInfo", "FItemID");
  line("INSERT INTO StdCost_CostCalMatInfo(FCostTypeID,FType,FItemID,FItemType,FLevels)");
  line("SELECT 1,FType,FItemID,FItemType,FLevels FROM StdCost_CostCalMatInfo_" + id);
  // The carried-cost tables have no FCostTypeID column. Their rows are copied without the literal
  // 1, and the DELETE removes the covered items' rows outright.
  replace_items("StdCost_CostCalCarriedCost", "FItemID");
  line("    INSERT INTO StdCost_CostCalCarriedCost(FType,FItemID,FLevels,FCostItemID,FAmount)");
  line("    SELECT FType,FItemID,FLevels,FCostItemID,FAmount FROM StdCost_CostCalCarriedCost_" +
       id);
  // The empty lines only separate groups in the batch text.
  line("");
  replace_items("StdCost_CostCalCarriedProcCost", "FItemID");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedProcCost(FType,FItemID,FLevels,FCostItemID,FCostCenterID,"
      "FWorkCenterID,FRoutingID,FOperID,FIsOut,FMacRunHour,FMacRunProcCost,FLaborRunHour,"
      "FLaborRunProcCost,FMacSetupHour,FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost)");
  line(
      "    SELECT "
      "FType,FItemID,FLevels,FCostItemID,FCostCenterID,FWorkCenterID,FRoutingID,FOperID,FIsOut,"
      "FMacRunHour,FMacRunProcCost,FLaborRunHour,FLaborRunProcCost,FMacSetupHour,"
      "FMacSetupProcCost,FLaborSetupHour,FLaborSetupProcCost FROM StdCost_CostCalCarriedProcCost_" +
      id);
  line("");
  replace_items("StdCost_CostCalCarriedMatCost", "FItemID");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedMatCost(FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,"
      "FUnitPrice,FAmount)");
  line(
      "    SELECT FType,FItemID,FLevels,FItemDetailID,FCostItemID,FQty,FUnitPrice,FAmount FROM "
      "StdCost_CostCalCarriedMatCost_" +
      id);
  line("");
  replace_items("StdCost_CostCalCarriedAttachCost", "FItemID");
  line(
      "    INSERT INTO "
      "StdCost_CostCalCarriedAttachCost(FType,FAttachType,FItemID,FLevels,FCostItemID,"
      "FCostCenterID,FAmount)");
  line(
      "    SELECT FType,FAttachType,FItemID,FLevels,FCostItemID,FCostCenterID,FAmount FROM "
      "StdCost_CostCalCarriedAttachCost_" +
      id);
  line("");
}

}  // namespace r7m::stdcost
