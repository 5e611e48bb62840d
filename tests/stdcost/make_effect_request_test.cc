// MakeStdCostEffectRequest on a small account set of cost type 2, period 2011.01.
//
// The figures, worked out by hand (prices rounded halves away from zero):
//   item 1, purchased, 2 price decimals, plan 10, standard price 12.345 -> 12.35.
//     stock: 3 at 31 less difference 1 -> original 30; new amount from the balance
//       row at the unrounded price: ROUND(3 x 12.345, 2) = ROUND(37.035, 2) = 37.04.
//     work in process: 1 + 1 at 21 -> price ROUND(21 / 2, 2) = 10.50; new amount
//       ROUND(12.35 x 2, 2) = 24.70.
//   item 2, purchased, plan 5, price 6, no balances: one stock entry, quantity 0,
//     amounts 0.
//   item 3, purchased, 3 price decimals, plan 0.1, price 0.125 -> 0.125; two balance
//     rows of 1 at 0.10: each ROUND(0.125, 2) = 0.13, together 0.26, a cent more than
//     ROUND(2 x 0.125, 2) = 0.25.
//   item 10, purchased, plan 3, price 3.5, work in process of quantity 0 and used
//     amount 4: price 0, and the new amount keeps the original 4.
//   item 4, purchased, plan 8, price 8.004 -> 8.00: no change, not proposed.
//   item 5, purchased, price 0: not proposed.
//   item 6, self-made, plan 2, calculated 1.005 + 1.005 + NULL = 2.01 -> 2.01; stock
//     4 at 8: the balance is valued at the cost components rounded one by one,
//     1.01 + 1.01 = 2.02, ROUND(4 x 2.02, 2) = 8.08.
//   item 7, self-made, result of item type 1: not proposed.
//   item 8, self-made, calculated cost 0: not proposed.
//   item 9, purchased, priced only in cost type 3: not proposed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "runtime/com/error.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"

namespace r7m::stdcost::testing {
namespace {

constexpr char kSeed[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, "
    "FPriceDecimal) VALUES\n"
    "  (1, '1.01', N'钢板', 1, 1, 10, 2), (2, '1.02', N'螺栓', 1, 1, 5, 2),\n"
    "  (3, '1.03', N'垫圈', 2, 1, 0.1, 3), (4, '1.04', N'螺母', 1, 1, 8, 2),\n"
    "  (5, '1.05', N'铆钉', 1, 1, 4, 2), (6, '2.01', N'机架', 1, 2, 2, 2),\n"
    "  (7, '2.02', N'底座', 1, 2, 3, 2), (8, '2.03', N'支架', 1, 2, 3, 2),\n"
    "  (9, '1.09', N'销轴', 1, 1, 6, 2), (10, '1.10', N'弹簧', 1, 1, 3, 2)\n"
    "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES\n"
    "  (10, 1010201, 'SP01', 2), (11, 1010201, 'SP02', 3)\n"
    "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES\n"
    "  (10, 1, 1, 12.345), (10, 2, 2, 6), (10, 3, 3, 0.125), (10, 4, 4, 8.004),\n"
    "  (10, 5, 5, 0), (10, 6, 6, 9.99), (10, 7, 10, 3.5), (11, 1, 9, 7)\n"
    "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID, FBegQty, FBegBal, FBegDiff) "
    "VALUES\n"
    "  (2011, 1, 1, 1, 3, 31, 1), (2011, 1, 3, 1, 1, 0.1, 0), (2011, 1, 3, 2, 1, 0.1, 0),\n"
    "  (2011, 1, 6, 1, 4, 8, 0), (2011, 1, 4, 1, 2, 16, 0), (2010, 12, 2, 1, 50, 250, 0)\n"
    "INSERT INTO StdCost_ObjDetail (FYear, FPeriod, FICMOInterID, FCostObjID, FCostCenterID, "
    "FCostItemID, FMaterielID, FBegUnInQty, FBegUnOutQty, FUsedAmount) VALUES\n"
    "  (2011, 1, 100, 200, 300, 400, 1, 1, 1, 21), (2011, 1, 101, 201, 300, 400, 10, 0, 0, 4)\n"
    "INSERT INTO StdCost_CostCalResultMatCost_2 (FCostTypeID, FType, FItemID, FCostItemID, "
    "FItemType, FLevels, FMatCost, FExtraCost, FProcCost) VALUES\n"
    "  (2, 1, 6, 400, 2, 1, 1.005, 1.005, NULL), (2, 1, 7, 400, 1, 1, 5, 0, 0),\n"
    "  (2, 1, 8, 400, 2, 1, 0, 0, 0)\n";

constexpr char kCalculated[] = "INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (2)";

std::shared_ptr<rt::lumo::Dictionary> RequestPara(const std::string& begin = "2011-01-01",
                                                  const std::string& end = "2011-01-31") {
  return Para({{"CostTypeID", rt::Variant(int32_t{2})},
               {"CurYear", rt::Variant(int32_t{2011})},
               {"CurPeriod", rt::Variant(int32_t{1})},
               {"InterID", rt::Variant(int32_t{1001})},
               {"ClassTypeID", rt::Variant(int32_t{1010203})},
               {"BillNo", rt::Variant("ER'01")},
               {"DatBegin", rt::Variant(begin)},
               {"DatEnd", rt::Variant(end)}});
}

// item, kind, unit, quantity, original price, original amount, new price, new amount,
// price difference, amount difference
using EntryRow = std::tuple<int, int, const char*, const char*, const char*, const char*,
                            const char*, const char*, const char*, const char*>;

const EntryRow kCalculatedEntries[] = {
    {1, 1, "1", "3", "10", "30", "12.35", "37.04", "2.35", "7.04"},
    {1, 2, "1", "2", "10.5", "21", "12.35", "24.7", "1.85", "3.7"},
    {2, 1, "1", "0", "5", "0", "6", "0", "1", "0"},
    {3, 1, "2", "2", "0.1", "0.2", "0.125", "0.26", "0.025", "0.06"},
    {10, 2, "1", "0", "0", "4", "3.5", "4", "3.5", "0"},
    {6, 1, "1", "4", "2", "8", "2.01", "8.08", "0.01", "0.08"},
};

// The entries of requisition 1001 by item and kind; checks the numbering 1..n.
std::map<std::pair<int, int>, std::vector<std::string>> Entries(const AccountSet& db) {
  std::map<std::pair<int, int>, std::vector<std::string>> entries;
  auto rows = db.Rows(
      "SELECT FItemID, FInventoryType, FUnit, FInventoryQty, FOriginalPrice, FOriginalAmount, "
      "FCurPrice, FCurAmount, FMarginPrice, FMarginAmount, FIndex FROM "
      "StdCost_EffectRequisitionEntry WHERE FID = 1001 ORDER BY FIndex");
  int index = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(row[10].ToLong(), ++index) << "entries are numbered 1 upwards";
    std::vector<std::string> values;
    for (int c = 2; c < 10; ++c) values.push_back(Shown(row[c]));
    entries[{row[0].ToLong(), row[1].ToLong()}] = values;
  }
  return entries;
}

void ExpectEntries(const AccountSet& db, std::span<const EntryRow> expected) {
  auto entries = Entries(db);
  EXPECT_EQ(entries.size(), expected.size());
  for (const EntryRow& e : expected) {
    auto key = std::make_pair(std::get<0>(e), std::get<1>(e));
    SCOPED_TRACE("item " + std::to_string(key.first) + " kind " + std::to_string(key.second));
    auto it = entries.find(key);
    if (it == entries.end()) {
      ADD_FAILURE() << "missing";
      continue;
    }
    const std::vector<std::string> want = {std::get<2>(e), std::get<3>(e), std::get<4>(e),
                                           std::get<5>(e), std::get<6>(e), std::get<7>(e),
                                           std::get<8>(e), std::get<9>(e)};
    EXPECT_EQ(it->second, want);
  }
}

TEST(MakeStdCostEffectRequestTest, ProposesEachChangedItemOncePerKindOfOpeningBalance) {
  AccountSet db;
  db.Exec(kSeed);
  db.Exec(kCalculated);
  CMStdCostPublic service;
  EXPECT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara()));

  ExpectEntries(db, kCalculatedEntries);
  auto header = db.Rows(
      "SELECT FID, FClassTypeID, FBillNo, FStatus, FReQustDate, FCostType FROM "
      "StdCost_EffectRequisition");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(Shown(header[0][0]), "1001");
  EXPECT_EQ(Shown(header[0][1]), "1010203");
  EXPECT_EQ(Shown(header[0][2]), "ER'01");
  EXPECT_EQ(Shown(header[0][3]), "0");
  EXPECT_EQ(Shown(header[0][4]), "2011-01-31");  // today is later than the range
  EXPECT_EQ(Shown(header[0][5]), "2");
}

// Opening quantities 0.3, -0.1 and -0.2 of item 11 (plan 5, price 6) sum to exactly 0 as
// SQL Server's decimals do, so the entry keeps its original amount 0.75 + 0.25 + 0.25 =
// 1.25 as its new amount, and revalues nothing.
TEST(MakeStdCostEffectRequestTest, KeepsTheOriginalAmountWhenQuantitiesCancelOut) {
  AccountSet db;
  db.Exec(kSeed);
  db.Exec(kCalculated);
  db.Exec(
      "INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, "
      "FPriceDecimal) VALUES (11, '1.11', N'卡簧', 1, 1, 5, 2)\n"
      "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES "
      "(10, 8, 11, 6)\n"
      "INSERT INTO ICInvBal (FYear, FPeriod, FItemID, FStockID, FBegQty, FBegBal, FBegDiff) "
      "VALUES (2011, 1, 11, 1, 0.3, 0.75, 0), (2011, 1, 11, 2, -0.1, 0.25, 0), "
      "(2011, 1, 11, 3, -0.2, 0.25, 0)");
  CMStdCostPublic service;
  EXPECT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
  auto entries = Entries(db);
  EXPECT_EQ(entries[std::make_pair(11, 1)],
            (std::vector<std::string>{"1", "0", "5", "1.25", "6", "1.25", "1", "0"}));
}

TEST(MakeStdCostEffectRequestTest, WithoutCalculationProposesPurchasedItemsOnly) {
  AccountSet db;
  db.Exec(kSeed);
  CMStdCostPublic service;
  EXPECT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
  ExpectEntries(db, std::span(kCalculatedEntries).first(5));
}

TEST(MakeStdCostEffectRequestTest, ReturnsFalseAndWritesNothingWhenNoItemQualifies) {
  AccountSet db;
  db.Exec(kSeed);
  db.Exec(kCalculated);
  db.Exec(
      "DELETE FROM StdCost_ItemStdPriceEntry WHERE FItemID IN (1, 2, 3, 10)\n"
      "DELETE FROM StdCost_CostCalResultMatCost_2 WHERE FItemID = 6");
  const std::string before = db.Dump();
  CMStdCostPublic service;
  EXPECT_FALSE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
  EXPECT_EQ(db.Dump(), before);
}

TEST(MakeStdCostEffectRequestTest, ReturnsFalseWithoutParameters) {
  AccountSet db;
  const std::string before = db.Dump();
  CMStdCostPublic service;
  EXPECT_FALSE(service.MakeStdCostEffectRequest(db.Dsn(), nullptr));
  EXPECT_FALSE(service.MakeStdCostEffectRequest("no context at all", nullptr));
  EXPECT_EQ(db.Dump(), before);
}

TEST(MakeStdCostEffectRequestTest, DatesTheRequestTodayWithinTheGivenRange) {
  const double today = Today();
  auto day = [&](int offset) { return rt::DateToText(today + offset); };
  struct Case {
    const char* name;
    int begin;
    int end;
    int expected;
  };
  // SQL Server's unseparated form of the same day.
  auto compact = [&](int offset) { return rt::lumo::FormatDate(today + offset, "YYYYMMDD"); };
  const Case cases[] = {{"range ahead", 10, 20, 10},
                        {"range behind", -20, -10, -10},
                        {"today inside", -5, 5, 0},
                        {"today on both bounds", 0, 0, 0}};
  for (const Case& c : cases) {
    for (bool unseparated : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unseparated ? ", YYYYMMDD" : ""));
      AccountSet db;
      db.Exec(kSeed);
      CMStdCostPublic service;
      auto para = unseparated ? RequestPara(compact(c.begin), compact(c.end))
                              : RequestPara(day(c.begin), day(c.end));
      ASSERT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), para));
      EXPECT_EQ(db.Text("SELECT FReQustDate FROM StdCost_EffectRequisition WHERE FID = 1001"),
                day(c.expected));
    }
  }
}

}  // namespace
}  // namespace r7m::stdcost::testing
