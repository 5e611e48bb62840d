// The batches that make an effect requisition, run on a small account set whose
// cents were worked out by hand as SQL Server's decimals give them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "runtime/data/ado.h"
#include "tests/data/test_db.h"
#include "tests/tsql/suite_db.h"

namespace rt::tsql {
namespace {

using testing_support::LibraryStatement;

TEST(EffectRequisitionTest, BatchesGiveSqlServersCents) {
  data::testing_support::TempDatabase db;
  auto c = db.Open();
  testing_support::InstallSuite(*c);
  c->Execute(
      // Cost type 2 has been calculated.
      "INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (2)\r\n"
      "INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES (1, 1, "
      "10, 2, 1)\r\n"
      "INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES (2, 1, "
      "5, 2, 1)\r\n"
      "INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES (3, 1, "
      "7, 2, 2)\r\n"
      "INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES (4, 1, "
      "2, 2, 1)\r\n"
      "INSERT INTO t_ICItem (FItemID, FUnitID, FPlanPrice, FPriceDecimal, FErpclsID) VALUES (5, 1, "
      "2, 2, 1)\r\n"
      "INSERT INTO StdCost_ItemStdPrice (FID, FCostTypeID) VALUES (1, 2)\r\n"
      // 10.004 rounds to the plan price: item 1 stays out; a price of 0 keeps item 5 out.
      "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (1, 1, 1, "
      "10.004)\r\n"
      "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (1, 2, 2, "
      "5.555)\r\n"
      "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (1, 3, 4, "
      "3)\r\n"
      "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (1, 4, 5, "
      "0)\r\n"
      // Item 2: two stock balance rows; item 3: work in process only.
      "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID, FBegQty, FBegBal, FBegDiff) VALUES "
      "(2011, 3, 2, 1, 2, 11, 1)\r\n"
      "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID, FBegQty, FBegBal, FBegDiff) VALUES "
      "(2011, 3, 2, 2, 3, 16, 0)\r\n"
      "INSERT INTO StdCost_ObjDetail (FYear, FPeriod, FMaterielID, FBegUnInQty, FBegUnOutQty, "
      "FUsedAmount) "
      "VALUES (2011, 3, 3, 1, 3, 20)\r\n"
      "INSERT INTO StdCost_CostCalResultMatCost_2 (FItemID, FItemType, FMatCost, FExtraCost, "
      "FProcCost) "
      "VALUES (3, 2, 3.333, 1.111, 2.222)");
  for (const char* name :
       {"calculation test", "batch A with the calculation flag", "batch B", "batch C"})
    c->Execute(LibraryStatement(name));
  EXPECT_EQ(c->Execute(LibraryStatement("qualifying check"))->RecordCount(), 3);
  for (const char* name : {"batch D", "batch E", "drop #TempICInvBal",
                           "drop #StdCostEffectRequestData", "drop the results copy"})
    c->Execute(LibraryStatement(name));

  auto header = c->Execute(
      "SELECT FBillNo, FStatus, FReQustDate, FCostType FROM StdCost_EffectRequisition WHERE FID = "
      "1001");
  ASSERT_EQ(header->RecordCount(), 1);
  EXPECT_EQ(header->FieldValue(Variant("FBillNo")).ToString(), "STDE000001");
  // Today is after the requested range, so the date is its last day.
  EXPECT_EQ(DateToText(header->FieldValue(Variant("FReQustDate")).ToDateSerial()), "2011-03-31");

  auto rs = c->Execute(
      "SELECT FItemID, FIndex, FInventoryType, FInventoryQty, FOriginalPrice, FOriginalAmount, "
      "FCurPrice, "
      "FCurAmount, FMarginPrice, FMarginAmount FROM StdCost_EffectRequisitionEntry WHERE FID = "
      "1001 ORDER BY FItemID");
  std::map<int, std::vector<std::string>> rows;
  std::set<int> indexes;
  while (!rs->IsEOF()) {
    std::vector<std::string> row;
    for (int i = 2; i < rs->FieldCount(); ++i) row.push_back(rs->FieldValue(Variant(i)).ToString());
    rows[rs->FieldValue(Variant(0)).ToLong()] = row;
    indexes.insert(rs->FieldValue(Variant(1)).ToLong());
    rs->MoveNext();
  }
  EXPECT_EQ(indexes, (std::set<int>{1, 2, 3}));
  using Row = std::vector<std::string>;
  // Item 2: each balance row rounded on its own: 11.11 + 16.67 = 27.78, not 5.56 x 5 = 27.80.
  EXPECT_EQ(rows[2], (Row{"1", "5", "5", "26", "5.56", "27.78", "0.56", "1.78"}));
  // Item 3: work in process at 20 / 4 = 5.00 a unit; new cost 3.333 + 1.111 + 2.222 = 6.666
  // -> 6.67.
  EXPECT_EQ(rows[3], (Row{"2", "4", "5", "20", "6.67", "26.68", "1.67", "6.68"}));
  // Item 4: no balances: kind 1, nothing to revalue.
  EXPECT_EQ(rows[4], (Row{"1", "0", "2", "0", "3", "0", "1", "0"}));
  EXPECT_EQ(rows.size(), 3u);
}

}  // namespace
}  // namespace rt::tsql
