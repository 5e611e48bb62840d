// An item's plan price, standard cost and accounts are one truth across t_ICItem and
// its detail tables: a requisition applied (which writes t_ICItemMaterial) is what the
// next requisition starts from (which reads t_ICItem), and a change or a new row in any
// of the tables reaches the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"

namespace r7m::stdcost::testing {
namespace {

constexpr char kItems[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, "
    "FStandardCost, FPriceDecimal, FAPAcctID, FPOVAcctID) VALUES\n"
    "  (1, '1.01', N'钢板', 1, 1, 10, 10, 2, 2101, 4101), (2, '1.02', N'螺栓', 1, 1, 5, 5, 2, "
    "2102, 4102)\n"
    "INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice, FAPAcctID) VALUES (1, 10, 2101), "
    "(2, 5, 2102)\n"
    "INSERT INTO t_ICItemStandard (FItemID, FStandardCost, FPOVAcctID) VALUES (1, 10, 4101), "
    "(2, 5, 4102)\n"
    "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID, FBegQty, FBegBal, FBegDiff) "
    "VALUES (2011, 1, 1, 1, 3, 30, 0)\n";

// Cost type 2's standard price of item 1 (and of item 2, at 6).
std::string PriceBill(int id, const std::string& price) {
  return "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES (" +
         std::to_string(id) + ", 1010201, 'SP" + std::to_string(id) +
         "', 2)\n"
         "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (" +
         std::to_string(id) + ", 1, 1, " + price + "), (" + std::to_string(id) + ", 2, 2, 6)";
}

std::shared_ptr<rt::lumo::Dictionary> RequestPara(int inter_id) {
  return Para({{"CostTypeID", rt::Variant(int32_t{2})},
               {"CurYear", rt::Variant(int32_t{2011})},
               {"CurPeriod", rt::Variant(int32_t{1})},
               {"InterID", rt::Variant(int32_t(inter_id))},
               {"ClassTypeID", rt::Variant(int32_t{1010203})},
               {"BillNo", rt::Variant("ER" + std::to_string(inter_id))},
               {"DatBegin", rt::Variant("2011-01-01")},
               {"DatEnd", rt::Variant("2011-01-31")}});
}

std::shared_ptr<rt::lumo::Dictionary> ApplyPara(int inter_id) {
  return Para({{"CostTypeID", rt::Variant(int32_t{2})},
               {"InterID", rt::Variant(int32_t(inter_id))},
               {"YearPeriod", rt::Variant("2011.01")},
               {"CurYear", rt::Variant(int32_t{2011})},
               {"CurPeriod", rt::Variant(int32_t{1})},
               {"DateBegin", rt::Variant("2011-01-10")},
               {"Closed", rt::Variant(int32_t{0})},
               {"UserID", rt::Variant(int32_t{16394})}});
}

// "item: original -> new" of a requisition's stock entries.
std::vector<std::string> Proposals(const AccountSet& db, int inter_id) {
  std::vector<std::string> out;
  for (const auto& row :
       db.Rows("SELECT FItemID, FOriginalPrice, FCurPrice FROM StdCost_EffectRequisitionEntry "
               "WHERE FID = " +
               std::to_string(inter_id) + " AND FInventoryType = 1 ORDER BY FItemID"))
    out.push_back(Shown(row[0]) + ": " + Shown(row[1]) + " -> " + Shown(row[2]));
  return out;
}

std::string ItemRow(const AccountSet& db, int item) {
  const std::string id = std::to_string(item);
  return Shown(db.Value("SELECT FPlanPrice FROM t_ICItem WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FPlanPrice FROM t_ICItemMaterial WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FStandardCost FROM t_ICItem WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FStandardCost FROM t_ICItemStandard WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FAPAcctID FROM t_ICItem WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FAPAcctID FROM t_ICItemMaterial WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FPOVAcctID FROM t_ICItem WHERE FItemID = " + id)) + " " +
         Shown(db.Value("SELECT FPOVAcctID FROM t_ICItemStandard WHERE FItemID = " + id));
}

TEST(ItemColumnsTest, TheNextRequisitionStartsFromTheAppliedPrice) {
  AccountSet db;
  db.Exec(kItems);
  db.Exec(PriceBill(10, "12.345"));
  CMStdCostPublic service;
  ASSERT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara(1001)));
  EXPECT_EQ(Proposals(db, 1001), (std::vector<std::string>{"1: 10 -> 12.35", "2: 5 -> 6"}));
  ASSERT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(1001)));
  EXPECT_EQ(db.Text("SELECT FPlanPrice FROM t_ICItem WHERE FItemID = 1"), "12.35");

  // A new standard price for item 1: the next requisition starts from 12.35, and item 2,
  // whose plan price is now its standard price, is not proposed again.
  db.Exec("DELETE FROM StdCost_ItemStdPriceEntry\nDELETE FROM StdCost_ItemStdPrice\n" +
          PriceBill(11, "13"));
  ASSERT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara(1002)));
  EXPECT_EQ(Proposals(db, 1002), (std::vector<std::string>{"1: 12.35 -> 13"}));
}

TEST(ItemColumnsTest, AChangeInAnyTableReachesTheOthers) {
  AccountSet db;
  db.Exec(kItems);
  // Each write, and item 1's row after it: plan price in t_ICItem and t_ICItemMaterial,
  // standard cost in t_ICItem and t_ICItemStandard, then the two accounts likewise.
  struct Case {
    const char* write;
    const char* row;
  };
  const Case cases[] = {
      {"UPDATE t_ICItemMaterial SET FPlanPrice = 11.5 WHERE FItemID = 1",
       "11.5 11.5 10 10 2101 2101 4101 4101"},
      {"UPDATE t_ICItem SET FPlanPrice = 12, FAPAcctID = 2201 WHERE FItemID = 1",
       "12 12 10 10 2201 2201 4101 4101"},
      {"UPDATE t_ICItemStandard SET FStandardCost = 9.75, FPOVAcctID = NULL WHERE FItemID = 1",
       "12 12 9.75 9.75 2201 2201 <null> <null>"},
      {"UPDATE t_ICItem SET FStandardCost = FPlanPrice WHERE FItemID = 1",
       "12 12 12 12 2201 2201 <null> <null>"},
      // A new detail row's values are the item's from then on, as a write through a
      // view over the tables would make them.
      {"DELETE FROM t_ICItemMaterial WHERE FItemID = 1\n"
       "INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice, FAPAcctID) VALUES (1, 12.5, 2301)",
       "12.5 12.5 12 12 2301 2301 <null> <null>"},
      // Written the same value again: nothing moves.
      {"UPDATE t_ICItemMaterial SET FPlanPrice = 12.50 WHERE FItemID = 1",
       "12.5 12.5 12 12 2301 2301 <null> <null>"},
  };
  for (const auto& c : cases) {
    db.Exec(c.write);
    EXPECT_EQ(ItemRow(db, 1), c.row) << c.write;
  }
  // Item 2 was never touched.
  EXPECT_EQ(ItemRow(db, 2), "5 5 5 5 2102 2102 4102 4102");
  // A new item's values reach a detail row that was there before it.
  db.Exec(
      "INSERT INTO t_ICItemStandard (FItemID, FStandardCost) VALUES (3, 0)\n"
      "INSERT INTO t_ICItem (FItemID, FNumber, FName, FStandardCost, FPOVAcctID) VALUES "
      "(3, '1.03', N'垫圈', 7, 4103)");
  EXPECT_EQ(db.Text("SELECT FStandardCost FROM t_ICItemStandard WHERE FItemID = 3"), "7");
  EXPECT_EQ(db.Text("SELECT FPOVAcctID FROM t_ICItemStandard WHERE FItemID = 3"), "4103");
}

}  // namespace
}  // namespace r7m::stdcost::testing
