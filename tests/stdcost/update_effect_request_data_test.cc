// UpdateEffectRequestData on a small account set: requisition 1001 of cost type 2
// for period 2011.01 proposes 12.35 for item 1 (stock and work in process) and 6
// for item 2 (stock). Requisition 1002 proposes 77 for item 9 and must never be
// applied by these calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"
#include "tests/stdcost/expected_sql.h"

namespace r7m::stdcost::testing {
namespace {

// Requisition 1001 has status 1 and 1002 has status 0, both of cost type 2. Item 1 has two
// entries: inventory type 1 with quantity 3 and type 2 with quantity 2. Item 2 has only a type 1
// entry. The stock bill test expects 12.35 x 3 = 37.05, not this FCurAmount of 37.04, so amounts
// written there come from price times quantity and not from this column.
constexpr char kRequisition[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FUnitID, FErpclsID, FPlanPrice, "
    "FPriceDecimal) VALUES\n"
    "  (1, '1.01', N'钢板', 1, 1, 10, 2), (2, '1.02', N'螺栓', 1, 1, 5, 2),\n"
    "  (9, '1.09', N'销轴', 1, 1, 6, 2)\n"
    "INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice) VALUES (1, 10), (2, 5), (9, 6)\n"
    "INSERT INTO t_ICItemStandard (FItemID, FStandardCost) VALUES (1, 10), (2, 5), (9, 6)\n"
    "INSERT INTO StdCost_EffectRequisition (FID, FClassTypeID, FBillNo, FStatus, FReQustDate, "
    "FCostType) VALUES (1001, 1010203, 'ER01', 1, '2011-01-05', 2), (1002, 1010203, 'ER02', 0, "
    "'2011-01-06', 2)\n"
    "INSERT INTO StdCost_EffectRequisitionEntry (FID, FIndex, FItemID, FUnit, FInventoryType, "
    "FInventoryQty, FOriginalPrice, FOriginalAmount, FCurPrice, FCurAmount) VALUES\n"
    "  (1001, 1, 1, 1, 1, 3, 10, 30, 12.35, 37.04), (1001, 2, 1, 1, 2, 2, 10.5, 21, 12.35, "
    "24.7),\n"
    "  (1001, 3, 2, 1, 1, 0, 5, 0, 6, 0), (1002, 1, 9, 1, 2, 1, 6, 3, 77, 77)\n";

// Work in process of 2011.01 (and one row of 2010.12) and the operation-cost
// opening balances. Sums of used amounts per key after the new prices:
//   (100,200,300,400): 12.35 x (1 + 2) = 37.05, item 2's 5, 2010.12's 7 -> 49.05
//   (101,201,300,400): 12.35 x (NULL + 2) = 24.70, item 9's 3 -> 27.70
constexpr char kWorkInProcess[] =
    "INSERT INTO StdCost_ObjDetail (FYear, FPeriod, FICMOInterID, FCostObjID, FCostCenterID, "
    "FCostItemID, FMaterielID, FBegUnInQty, FBegUnOutQty, FPrice, FUsedAmount) VALUES\n"
    "  (2011, 1, 100, 200, 300, 400, 1, 1, 2, 0, 30),\n"
    "  (2011, 1, 100, 200, 300, 400, 2, 1, 0, 0, 5),\n"
    "  (2010, 12, 100, 200, 300, 400, 1, 1, 1, 0, 7),\n"
    "  (2011, 1, 101, 201, 300, 400, 1, NULL, 2, 0, 0),\n"
    "  (2011, 1, 101, 201, 300, 400, 9, 1, 0, 0, 3)\n"
    "INSERT INTO OPCostInitBalance (FICMOInterID, FCostObjID, FCostCenterID, FCostItemID, "
    "FBegBal) VALUES (100, 200, 300, 400, 40), (101, 201, 300, 400, 30), (102, 202, 300, 400, "
    "12)\n"
    "INSERT INTO ICPlanAdjPrice (FInterID, FBillNo, FStatus) VALUES (5, 'PA5', 0), (6, 'PA6', "
    "0), (7, 'PA7', 0)\n";

// Setup bills of cost types 2 and 3.
constexpr char kSetupBills[] =
    "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES (10, "
    "1010201, 'SP01', 2), (11, 1010201, 'SP02', 3)\n"
    "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice, FSurcharge, "
    "FSurCostItemID) VALUES (10, 1, 1, 12.35, 0.05, 401), (10, 2, 9, 6.5, 0.1, 402), (11, 1, 2, "
    "6, 0.7, 403)\n"
    "INSERT INTO StdCost_BomSetup (FID, FBillNo, FCostTypeID) VALUES (20, 'BOM01', 2), (21, "
    "'BOM02', 3)\n"
    "INSERT INTO StdCost_BomSetupEntry (FID, FItemID, FBomInterID) VALUES (20, 1, 501), (21, 2, "
    "502)\n"
    "INSERT INTO StdCost_RoutingSet (FID, FBillNo, FCostTypeID) VALUES (30, 'RT01', 2)\n"
    "INSERT INTO StdCost_RoutingSetEntry (FID, FItemID, FRoutingID) VALUES (30, 2, 601)\n"
    "INSERT INTO StdCost_WGStdMachining (FID, FBillNo, FCostTypeID) VALUES (40, 'WG01', 2)\n"
    "INSERT INTO StdCost_WGStdMachiningEntry (FID, FItemID, FAmount) VALUES (40, 9, 3.5)\n";

// Units: 1 piece, 2 box of 12 with a scale of 0.5, 3 without coefficient and scale,
// 4 a third.
constexpr char kStockBills[] =
    "INSERT INTO t_MeasureUnit (FMeasureUnitID, FNumber, FName, FCoefficient, FScale) VALUES\n"
    "  (1, 'pcs', N'个', 1, 0), (2, 'box', N'箱', 12, 0.5), (3, 'kg', N'千克', NULL, NULL),\n"
    "  (4, 'third', N'三分之一', 0.333, 0)\n"
    "INSERT INTO ICStockBill (FInterID, FBillNo, FTranType, FDate) VALUES\n"
    "  (1, 'B1', 2, '2011-01-10'), (2, 'B2', 1, '2011-01-15'), (3, 'B3', 2, '2011-01-09'),\n"
    "  (4, 'B4', 5, '2011-01-20'), (5, 'B5', 43, '2011-01-10 08:30:00')\n"
    "INSERT INTO ICStockBillEntry (FInterID, FItemID, FUnitID, FQty, FPrice, FAmount, FAuxPrice, "
    "FPlanPrice, FPlanAmount, FAuxPlanPrice, FSourceInterId) VALUES\n"
    "  (1, 1, 4, 3, 1, 1, 1, 1, 1, 1, NULL), (1, 2, 2, 2, 1, 1, 1, 1, 1, 1, NULL),\n"
    "  (1, 9, 1, 1, 1, 1, 1, 1, 1, 1, NULL), (2, 2, 3, 1.5, 1, 1, 1, 1, 1, 1, NULL),\n"
    "  (2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 77), (3, 1, 1, 1, 1, 1, 1, 1, 1, 1, NULL),\n"
    "  (4, 1, 1, 1, 1, 1, 1, 1, 1, 1, NULL), (5, 1, 1, 2, 1, 1, 1, 1, 1, 1, NULL)\n";

// Results in force and the carried costs, with a standard price bill of cost type 1.
constexpr char kResults[] =
    "INSERT INTO StdCost_CostCalResult (FCostTypeID, FType, FItemID, FCostValue) VALUES\n"
    "  (1, 1, 1, 10), (3, 1, 1, 99), (2, 1, 6, 3), (1, 1, 7, 4)\n"
    "INSERT INTO StdCost_CostCalMatInfoEntry (FCostTypeID, FType, FParentItemID, FItemID) "
    "VALUES (1, 1, 1, 2), (1, 1, 5, 3)\n"
    "INSERT INTO StdCost_CostCalCarriedCost (FType, FItemID, FLevels, FCostItemID, FAmount) "
    "VALUES (1, 1, 1, 400, 2.5)\n"
    "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES (12, "
    "1010201, 'SP00', 1)\n"
    "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (12, 1, 1, "
    "10)\n";

// Cost type 2 calculated: its own results for items 1, 6 and 8.
constexpr char kCalculated[] =
    "INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (2)\n"
    "INSERT INTO StdCost_CostCalResult_2 (FCostTypeID, FType, FItemID, FCostValue) VALUES\n"
    "  (2, 5, 1, 11), (2, 5, 6, 7), (2, 5, 8, 2)\n"
    "INSERT INTO StdCost_CostCalMatInfoEntry_2 (FCostTypeID, FType, FParentItemID, FItemID) "
    "VALUES (2, 5, 1, 4)\n"
    "INSERT INTO StdCost_CostCalCarriedCost_2 (FType, FItemID, FLevels, FCostItemID, FAmount) "
    "VALUES (2, 1, 1, 400, 3.5), (2, 8, 1, 400, 1)\n";

// Hours bills: 1 of class 1010204 in 2011.01, 2 of another class, 3 of 2011.02.
// Rate set 50 of cost type 2 covers cost centre 300; centre 301 has a rate set of
// cost type 3 only.
constexpr char kHours[] =
    "INSERT INTO OPCostHours (FID, FClassTypeID, FBillNo, FYear, FPeriod) VALUES\n"
    "  (1, 1010204, 'GS1', 2011, 1), (2, 999, 'X2', 2011, 1), (3, 1010204, 'GS3', 2011, 2)\n"
    "INSERT INTO OPCostHoursEntry (FEntryID, FID, FCostCenterID, FHoursType, FWorkHours) "
    "VALUES\n"
    "  (11, 1, 300, 0, 2), (12, 1, 300, 1, 3), (13, 1, 300, 2, 4), (14, 1, 300, 3, 5),\n"
    "  (15, 1, 300, 7, 6), (16, 1, 301, 0, 1), (21, 2, 300, 0, 1), (31, 3, 300, 0, 1)\n"
    "INSERT INTO OPCostHoursEntryCostItem (FEntryID, FCostItemID, FStdHourRate, FStdManuCost) "
    "VALUES\n"
    "  (11, 400, 0.5, 0.6), (11, 499, 0.5, 0.6), (12, 400, 0.5, 0.6), (13, 400, 0.5, 0.6),\n"
    "  (14, 400, 0.5, 0.6), (15, 400, 0.5, 0.6), (16, 400, 0.5, 0.6), (21, 400, 0.5, 0.6),\n"
    "  (31, 400, 0.5, 0.6)\n"
    "INSERT INTO StdCost_StdRateSet (FID, FBillNo, FCostTypeID, FCostCenterID, FExtraRate, "
    "FExtraCostItemID) VALUES (50, 'R1', 2, 300, 0.15, 450), (51, 'R2', 3, 301, 0.9, 451)\n"
    "INSERT INTO StdCost_StdRateSetEntry (FID, FCostItemID, FActualRateOfMachine, "
    "FActualRateOfLabor, FMachineSetupRate, FLaborSetupRate) VALUES (50, 400, 10, 20, 30, 40), "
    "(51, 400, 1, 1, 1, 1)\n";

// Loads every fixture except kCalculated, one Exec per part, so cost type 2 counts as not
// calculated until a test executes kCalculated itself. The first test never calls this and works
// on an account set without these rows.
void Seed(AccountSet& db) {
  for (const char* part :
       {kRequisition, kWorkInProcess, kSetupBills, kStockBills, kResults, kHours})
    db.Exec(part);
}

// dctPara of requisition 1001, with "InventoryType" only when `inventory_type` is
// given and "Closed" as given.
std::shared_ptr<rt::lumo::Dictionary> ApplyPara(const rt::Variant& closed,
                                                const rt::Variant& inventory_type = {},
                                                const std::string& date_begin = "2011-01-10",
                                                const std::string& year_period = "2011.01",
                                                const std::string& bills = "5,6") {
  // UserID 16394 is what the audit test expects in FCheckerID. InvTypeInterIDs "5,6" names the
  // adjustment bills that get audited while bill 7 stays open. DateBegin is the cutoff the stock
  // bill test checks.
  auto para = Para({{"CostTypeID", rt::Variant(int32_t{2})},
                    {"InterID", rt::Variant(int32_t{1001})},
                    {"YearPeriod", rt::Variant(year_period)},
                    {"CurYear", rt::Variant(int32_t{2011})},
                    {"CurPeriod", rt::Variant(int32_t{1})},
                    {"DateBegin", rt::Variant(date_begin)},
                    {"Closed", closed},
                    {"InvTypeInterIDs", rt::Variant(bills)},
                    {"UserID", rt::Variant(int32_t{16394})}});
  // The key is set only when a value is given, so an absent InventoryType stays a case of its own,
  // apart from an explicit 1 or 2.
  if (!inventory_type.IsEmpty()) para->SetValue("InventoryType", inventory_type);
  return para;
}

// Turns each row of the query into one string of its values, as rendered by Shown and joined by
// single spaces, so a whole result set compares as a vector of lines; nulls appear as <null> in
// the expectations.
std::vector<std::string> Column(const AccountSet& db, const std::string& sql) {
  std::vector<std::string> values;
  for (const auto& row : db.Rows(sql)) {
    std::string line;
    // The separator depends on whether the line is still empty, so a first value shown as empty
    // text gets no space after it, while an empty value later on leaves two spaces in a row, as in
    // the profile test's "2011.01 0  2".
    for (const rt::Variant& v : row) line += (line.empty() ? "" : " ") + Shown(v);
    values.push_back(line);
  }
  return values;
}

using Lines = std::vector<std::string>;

// Checks statement text rather than data: each case runs on a fresh account set without Seed and
// compares the three traced statements, which are the probe for a calculated cost type, the fixed
// first batch and one batch built from the blocks the parameters select.
TEST(UpdateEffectRequestDataTest, AppendsTheBlocksWhoseConditionHolds) {
  struct Case {
    const char* name;
    rt::Variant closed;
    rt::Variant inventory_type;
    bool calculated;
    const char* bills;
    // Blocks in the order they must appear in the third statement. In the table kBlock4 to kBlock6
    // come in every case. kBlock2 comes only with Closed 0, kBlock3 with Closed 0 or InventoryType
    // 2, and kBlock7 only when calculated. kBlock1 comes only with InventoryType 2, replaced by
    // kBlock1NoBills when InvTypeInterIDs is empty. InventoryType 1 selects the same blocks as an
    // absent one.
    std::vector<const char*> blocks;
  };
  const Case cases[] = {
      {"InventoryType absent, Closed 0",
       rt::Variant(int32_t{0}),
       {},
       false,
       "5,6",
       {kBlock2, kBlock3, kBlock4, kBlock5, kBlock6}},
      {"InventoryType absent, Closed 1, calculated",
       rt::Variant(int32_t{1}),
       {},
       true,
       "5,6",
       {kBlock4, kBlock5, kBlock6, kBlock7, kBlock8}},
      {"Closed True", rt::Variant(true), {}, false, "5,6", {kBlock4, kBlock5, kBlock6}},
      {"InventoryType 2, Closed 1",
       rt::Variant(int32_t{1}),
       rt::Variant(int32_t{2}),
       false,
       "5,6",
       {kBlock1, kBlock3, kBlock4, kBlock5, kBlock6, kBlock8}},
      {"InventoryType 2 without bills, Closed 0, calculated",
       rt::Variant(int32_t{0}),
       rt::Variant(int32_t{2}),
       true,
       "",
       {kBlock1NoBills, kBlock2, kBlock3, kBlock4, kBlock5, kBlock6, kBlock7}},
      {"InventoryType 1, Closed 0",
       rt::Variant(int32_t{0}),
       rt::Variant(int32_t{1}),
       false,
       "5,6",
       {kBlock2, kBlock3, kBlock4, kBlock5, kBlock6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountSet db;
    // This row is what makes the probe in work[0] find cost type 2 calculated.
    if (c.calculated) db.Exec("INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (2)");
    std::string expected;
    // The blocks are joined with nothing between them, so the third statement must be exactly the
    // selected blocks back to back.
    for (const char* block : c.blocks) expected += block;
    CMStdCostPublic service;
    SqlTrace trace;
    EXPECT_TRUE(service.UpdateEffectRequestData(
        db.Dsn(), ApplyPara(c.closed, c.inventory_type, "2011-01-01", "2011.01", c.bills)));
    const Lines work = trace.Work();
    // ASSERT rather than EXPECT, because work[1] and work[2] are read next; an extra or missing
    // statement stops the case here.
    ASSERT_EQ(work.size(), 3u);
    // The probe names the table in lower case and carries CostTypeID as the literal 2.
    EXPECT_EQ(work[0], "SELECT 1 FROM stdcost_costcalcosttypeinfo WHERE FCostTypeID = 2");
    // FirstDifference is streamed only on failure, to point at where the long batch text diverges.
    EXPECT_EQ(work[1], kFirstBatch) << FirstDifference(work[1], kFirstBatch);
    EXPECT_EQ(work[2], expected) << FirstDifference(work[2], expected);
  }
}

// Closed True with InventoryType 2 still reprices work in process. Only the 2011.01 rows of item 1
// take 12.35, with used amount 12.35 x (FBegUnInQty + FBegUnOutQty) and a NULL quantity counted as
// 0 (NULL + 2 gives 24.7). Item 2 keeps 0 and 5 although the requisition proposes 6, because its
// only entry is of inventory type 1. Opening balance 40 rises to the sum 49.05, 30 stays above its
// sum 27.70, and 12 has no detail rows.
TEST(UpdateEffectRequestDataTest, RaisesOpeningBalancesOnlyUpwardsAndAuditsTheAdjustmentBills) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(
      db.Dsn(), ApplyPara(rt::Variant(true), rt::Variant(int32_t{2}))));
  EXPECT_EQ(Column(db, "SELECT FPrice, FUsedAmount FROM StdCost_ObjDetail ORDER BY FID"),
            (Lines{"12.35 37.05", "0 5", "0 7", "12.35 24.7", "0 3"}));
  EXPECT_EQ(Column(db, "SELECT FBegBal FROM OPCostInitBalance ORDER BY FID"),
            (Lines{"49.05", "30", "12"}));
  // Bills 5 and 6, the ones in InvTypeInterIDs, get status 1, the UserID as checker and a check
  // date; bill 7 keeps status 0 and no checker.
  EXPECT_EQ(Column(db,
                   "SELECT FInterID, FStatus, FCheckerID, CASE WHEN FCheckDate IS NULL "
                   "THEN 0 ELSE 1 END FROM ICPlanAdjPrice ORDER BY FInterID"),
            (Lines{"5 1 16394 1", "6 1 16394 1", "7 0 <null> 0"}));
  // Item 2 takes 6 from its stock entry, and item 9 keeps its seeded 6 rather than requisition
  // 1002's 77.
  EXPECT_EQ(Column(db, "SELECT FPlanPrice FROM t_ICItemMaterial ORDER BY FItemID"),
            (Lines{"12.35", "6", "6"}));
}

// With Closed 0 the opening balances are set to the sum whether it is higher or lower: 30 drops to
// 27.70 and 40 becomes 49.05, while 12 has no rows to sum. The bills are audited only when
// InventoryType 2 is given. Work in process and plan prices come out the same in both runs.
TEST(UpdateEffectRequestDataTest, WithThePeriodOpenSetsOpeningBalancesToTheSumEitherWay) {
  // The default Variant is empty, which ApplyPara skips, so the first run has no InventoryType key
  // at all.
  for (const rt::Variant& inventory_type : {rt::Variant(), rt::Variant(int32_t{2})}) {
    SCOPED_TRACE(inventory_type.IsEmpty() ? "InventoryType absent" : "InventoryType 2");
    AccountSet db;
    Seed(db);
    CMStdCostPublic service;
    EXPECT_TRUE(service.UpdateEffectRequestData(
        db.Dsn(), ApplyPara(rt::Variant(int32_t{0}), inventory_type)));
    EXPECT_EQ(Column(db, "SELECT FPrice, FUsedAmount FROM StdCost_ObjDetail ORDER BY FID"),
              (Lines{"12.35 37.05", "0 5", "0 7", "12.35 24.7", "0 3"}));
    EXPECT_EQ(Column(db, "SELECT FBegBal FROM OPCostInitBalance ORDER BY FID"),
              (Lines{"49.05", "27.7", "12"}));
    EXPECT_EQ(Column(db, "SELECT FStatus FROM ICPlanAdjPrice ORDER BY FInterID"),
              inventory_type.IsEmpty() ? (Lines{"0", "0", "0"}) : (Lines{"1", "1", "0"}));
    EXPECT_EQ(Column(db, "SELECT FPlanPrice FROM t_ICItemMaterial ORDER BY FItemID"),
              (Lines{"12.35", "6", "6"}));
  }
}

// FPrice keeps all eight places, and FUsedAmount is 1.23456789 x 3 = 3.70370367 and 1.23456789 x 2
// = 2.46913578, so the product is stored unrounded. The price comes from entry 2, item 1's
// inventory type 2 entry; entry 1 still proposes 12.35, and no work-in-process row shows it.
TEST(UpdateEffectRequestDataTest, LeavesUsedAmountsOfWorkInProcessUnrounded) {
  AccountSet db;
  Seed(db);
  // Price x opening quantity has more places than any amount column rounds to.
  db.Exec(
      "UPDATE StdCost_EffectRequisitionEntry SET FCurPrice = 1.23456789 WHERE FID = 1001 AND "
      "FIndex = 2");
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(int32_t{0}))));
  EXPECT_EQ(Column(db, "SELECT FPrice, FUsedAmount FROM StdCost_ObjDetail ORDER BY FID"),
            (Lines{"1.23456789 3.70370367", "0 5", "0 7", "1.23456789 2.46913578", "0 3"}));
}

// With InterID 4242 nothing joins a requisition, so work in process, plan prices and stock bills
// stay as seeded. The opening balances still take the sums of the unchanged used amounts, the
// 2010.12 row included: 30 + 5 + 7 = 42 and 0 + 3 = 3. The third key has no rows and keeps 12.
TEST(UpdateEffectRequestDataTest, ARequisitionThatDoesNotExistChangesOnlyWhatIsNotJoinedToIt) {
  AccountSet db;
  Seed(db);
  // Captured before the call so the comparison afterwards can show the stock bill lines untouched.
  const std::vector<std::string> stock_before =
      Column(db,
             "SELECT FInterID, FItemID, FPrice, FPlanPrice FROM ICStockBillEntry ORDER BY "
             "FInterID, FItemID, FSourceInterId");
  auto para = ApplyPara(rt::Variant(int32_t{0}), rt::Variant(int32_t{2}));
  // Only InterID changes; InventoryType 2 keeps the bill audit part of this run.
  para->SetValue("InterID", rt::Variant(int32_t{4242}));
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), para));
  // Nothing is priced from the requisition...
  EXPECT_EQ(Column(db, "SELECT FPrice, FUsedAmount FROM StdCost_ObjDetail ORDER BY FID"),
            (Lines{"0 30", "0 5", "0 7", "0 0", "0 3"}));
  EXPECT_EQ(Column(db, "SELECT FPlanPrice FROM t_ICItemMaterial ORDER BY FItemID"),
            (Lines{"10", "5", "6"}));
  EXPECT_EQ(Column(db,
                   "SELECT FInterID, FItemID, FPrice, FPlanPrice FROM ICStockBillEntry "
                   "ORDER BY FInterID, FItemID, FSourceInterId"),
            stock_before);
  // ...the rest runs as usual: the opening balances take the sums, the bills are audited,
  // the first carried-cost period is recorded.
  EXPECT_EQ(Column(db, "SELECT FBegBal FROM OPCostInitBalance ORDER BY FID"),
            (Lines{"42", "3", "12"}));
  EXPECT_EQ(Column(db, "SELECT FStatus FROM ICPlanAdjPrice ORDER BY FInterID"),
            (Lines{"1", "1", "0"}));
  EXPECT_EQ(Column(db,
                   "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND "
                   "FKey = 'CarriedCostStartYearPeriod'"),
            (Lines{"2011.01"}));
}

// Closed 1 without InventoryType leaves work in process, opening balances, plan prices and bill
// status as seeded. Set against the Closed 0 and InventoryType 2 runs, this shows that none of
// their changes here is made with Closed 1 alone.
TEST(UpdateEffectRequestDataTest, WithThePeriodClosedLeavesWorkInProcessAndPlanPricesAlone) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(int32_t{1}))));
  EXPECT_EQ(Column(db, "SELECT FPrice, FUsedAmount FROM StdCost_ObjDetail ORDER BY FID"),
            (Lines{"0 30", "0 5", "0 7", "0 0", "0 3"}));
  EXPECT_EQ(Column(db, "SELECT FBegBal FROM OPCostInitBalance ORDER BY FID"),
            (Lines{"40", "30", "12"}));
  EXPECT_EQ(Column(db, "SELECT FPlanPrice FROM t_ICItemMaterial ORDER BY FItemID"),
            (Lines{"10", "5", "6"}));
  EXPECT_EQ(Column(db, "SELECT FStatus FROM ICPlanAdjPrice ORDER BY FInterID"),
            (Lines{"0", "0", "0"}));
}

// Item 2's standard cost of 6 comes from its stock entry. Item 9 keeps its seeded 6, taking
// neither bill 10's 6.5 nor requisition 1002's 77. Bill 11 and BOM02 are of cost type 3, so
// surcharge 0.7 and BOM 502 are ignored. An item without a surcharge entry gets FCBAppendRate 0
// but a NULL FCBAppendProject, and an item without a machining fee gets 0.
TEST(UpdateEffectRequestDataTest, WritesStandardDataOfRequisitionAndSetupBills) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  // Standard cost from the requisition; surcharge, costing bill of material, routing
  // and outsourced machining fee from cost type 2's setup bills, whether or not the
  // item is in the requisition.
  EXPECT_EQ(Column(db,
                   "SELECT FItemID, FStandardCost, FCBAppendRate, FCBAppendProject, FCostBOMID, "
                   "FCBRouting, FOutMachFee FROM t_ICItemStandard ORDER BY FItemID"),
            (Lines{"1 12.35 0.05 401 501 <null> 0", "2 6 0 <null> <null> 601 0",
                   "9 6 0.1 402 <null> <null> 3.5"}));
}

TEST(UpdateEffectRequestDataTest, RepricesStockBillsByTransactionTypeSourceAndDate) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  // DateBegin defaults to 2011-01-10. Bill 1 of that day and bill 5 at 08:30 that day are
  // repriced, and bill 3 of the 9th is not, so a time of day on the start date does not exclude a
  // bill. Amounts are price x FQty: 12.35 x 3 = 37.05 rather than the requisition's 37.04, and 6 x
  // 1.5 = 9 for the kg line.
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  // Price, amount, aux price, plan price, plan amount, aux plan price. Aux prices:
  // 12.35 x 0.333 = 4.11255 -> 4.11; 6 x (12 + 0.5) = 75; 6 x (1 + 0) = 6.
  EXPECT_EQ(Column(db,
                   "SELECT FPrice, FAmount, FAuxPrice, FPlanPrice, FPlanAmount, FAuxPlanPrice "
                   "FROM ICStockBillEntry ORDER BY FEntryID"),
            (Lines{"12.35 37.05 4.11 12.35 37.05 4.11",     // type 2 on the first date
                   "6 12 75 6 12 75",                       // box of 12 and a half
                   "1 1 1 1 1 1",                           // item of another requisition
                   "6 9 6 6 9 6",                           // type 1 without source bill
                   "1 1 1 1 1 1",                           // type 1 with a source bill
                   "1 1 1 1 1 1",                           // dated the day before
                   "1 1 1 1 1 1",                           // transaction type 5
                   "12.35 24.7 12.35 12.35 24.7 12.35"}));  // type 43, time of day
}

// The first call writes YearPeriod with FReadonly 0, an empty description and FLevel 2. The second
// call, for 2011.02, finds the entry and leaves 2011.01 in place.
TEST(UpdateEffectRequestDataTest, RecordsTheFirstCarriedCostPeriodOnce) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  const char* kEntry =
      "SELECT FValue, FReadonly, FDescription, FLevel FROM t_SystemProfile WHERE FCategory = "
      "'StdCost' AND FKey = 'CarriedCostStartYearPeriod'";
  EXPECT_EQ(Column(db, kEntry), (Lines{"2011.01 0  2"}));
  EXPECT_TRUE(service.UpdateEffectRequestData(
      db.Dsn(), ApplyPara(rt::Variant(true), {}, "2011-02-01", "2011.02")));
  EXPECT_EQ(Column(db, kEntry), (Lines{"2011.01 0  2"}));
}

// History is replaced for the applied period only. The stale 2011.01 rows (carried cost of item
// 99, bill 12 "OLD" and its entry) give way to current data, while every 2010.12 row stays.
TEST(UpdateEffectRequestDataTest, TakesTheSnapshotOncePerYearPeriod) {
  AccountSet db;
  Seed(db);
  // Stale history of 2011.01 in tables other than the results, and one of 2010.12.
  db.Exec(
      "INSERT INTO StdCost_CostCalCarriedCost_History (FYearPeriod, FType, FItemID, FAmount) "
      "VALUES ('2011.01', 9, 99, 1), ('2010.12', 9, 98, 1)\n"
      "INSERT INTO StdCost_ItemStdPrice_History (FID, FYearPeriod, FBillNo, FCostTypeID) VALUES "
      "(12, '2011.01', 'OLD', 1), (13, '2010.12', 'SP13', 1)\n"
      "INSERT INTO StdCost_ItemStdPriceEntry_History (FID, FIndex, FItemID, FStdPrice) VALUES "
      "(12, 9, 99, 1), (13, 1, 98, 1)\n");
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));

  const char* kResultHistory =
      "SELECT FYearPeriod, FCostTypeID, FItemID, FCostValue FROM StdCost_CostCalResult_History "
      "ORDER BY FItemID, FCostTypeID";
  // All four results are copied whatever their cost type, 1, 2 or 3, listed by item and then cost
  // type.
  const Lines results = {"2011.01 1 1 10", "2011.01 3 1 99", "2011.01 2 6 3", "2011.01 1 7 4"};
  EXPECT_EQ(Column(db, kResultHistory), results);
  EXPECT_EQ(Column(db,
                   "SELECT FYearPeriod, FType, FItemID, FAmount FROM "
                   "StdCost_CostCalCarriedCost_History ORDER BY FYearPeriod, FItemID"),
            (Lines{"2010.12 9 98 1", "2011.01 1 1 2.5"}));
  // Only bills of cost type 1 (bill 12), with their entries.
  EXPECT_EQ(Column(db,
                   "SELECT FID, FYearPeriod, FBillNo FROM StdCost_ItemStdPrice_History "
                   "ORDER BY FYearPeriod, FID"),
            (Lines{"13 2010.12 SP13", "12 2011.01 SP00"}));
  // Bill 12's stale entry (index 9, item 99) is replaced by the current one, index 1 for item 1 at
  // 10.
  EXPECT_EQ(Column(db,
                   "SELECT FID, FIndex, FItemID, FStdPrice FROM "
                   "StdCost_ItemStdPriceEntry_History ORDER BY FID"),
            (Lines{"12 1 1 10", "13 1 98 1"}));

  // A second application in the period keeps the first snapshot.
  db.Exec(
      "UPDATE StdCost_CostCalResult SET FCostValue = 50\n"
      "UPDATE StdCost_CostCalCarriedCost SET FAmount = 50");
  // Results and carried costs now hold 50, yet the history keeps 10 and 2.5, so a snapshot already
  // present for the period is not taken again.
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  EXPECT_EQ(Column(db, kResultHistory), results);
  EXPECT_EQ(Column(db,
                   "SELECT FAmount FROM StdCost_CostCalCarriedCost_History WHERE "
                   "FYearPeriod = '2011.01'"),
            (Lines{"2.5"}));
}

// With cost type 2 calculated, every item that has a row in StdCost_CostCalResult_2 (items 1, 6
// and 8) loses its rows of every cost type and receives the _2 rows as cost type 1, with FType 5
// kept. Parent 1's material row gives way to the _2 one while parent 5 keeps its own. The carried
// costs end as the _2 rows, still with FType 2.
TEST(UpdateEffectRequestDataTest, PromotesACalculatedCostTypeItemByItem) {
  AccountSet db;
  Seed(db);
  db.Exec(kCalculated);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  // Items 1 and 6 lose their rows of every cost type; item 7 keeps its own; the
  // cost type's rows come in as cost type 1.
  EXPECT_EQ(Column(db,
                   "SELECT FCostTypeID, FType, FItemID, FCostValue FROM "
                   "StdCost_CostCalResult ORDER BY FItemID"),
            (Lines{"1 5 1 11", "1 5 6 7", "1 1 7 4", "1 5 8 2"}));
  EXPECT_EQ(Column(db,
                   "SELECT FCostTypeID, FType, FParentItemID, FItemID FROM "
                   "StdCost_CostCalMatInfoEntry ORDER BY FParentItemID"),
            (Lines{"1 5 1 4", "1 1 5 3"}));
  EXPECT_EQ(Column(db,
                   "SELECT FType, FItemID, FAmount FROM StdCost_CostCalCarriedCost ORDER "
                   "BY FItemID"),
            (Lines{"2 1 3.5", "2 8 1"}));
  // The snapshot was taken before the promotion; the cost type's tables are kept.
  EXPECT_EQ(db.Count("StdCost_CostCalResult_History WHERE FCostTypeID = 3"), 1);
  EXPECT_EQ(db.Count("StdCost_CostCalResult_2"), 3);
}

// kCalculated's data is present but without its StdCost_CostCalCostTypeInfo row, so nothing is
// promoted; the snapshot is still taken, giving 4 history rows.
TEST(UpdateEffectRequestDataTest, LeavesResultsInForceWhenTheCostTypeWasNotCalculated) {
  AccountSet db;
  Seed(db);
  db.Exec(kCalculated);
  db.Exec("DELETE FROM StdCost_CostCalCostTypeInfo");
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(true))));
  EXPECT_EQ(Column(db,
                   "SELECT FCostTypeID, FItemID, FCostValue FROM StdCost_CostCalResult "
                   "ORDER BY FItemID, FCostTypeID"),
            (Lines{"1 1 10", "3 1 99", "2 6 3", "1 7 4"}));
  EXPECT_EQ(db.Count("StdCost_CostCalResult_History"), 4);
}

// Only bill 1 (class 1010204, period 2011.01) is priced, and only for cost centre 300, from rate
// set 50 of cost type 2. Hours type 0 takes FActualRateOfMachine, 1 FActualRateOfLabor, 2
// FMachineSetupRate and 3 FLaborSetupRate, so 3 hours x 20 = 60. Hours type 7 gets NULLs. Cost
// item 499 has no rate set entry and keeps 0.5 and 0.6. Entry 16 of centre 301 and bills 2 and 3
// stay as seeded.
TEST(UpdateEffectRequestDataTest, PricesThePeriodsHoursAtTheStandardRates) {
  AccountSet db;
  Seed(db);
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(int32_t{1}))));
  // Rates by hours type 0 to 3: 10, 20, 30, 40; cost = hours x rate; type 7 has none.
  EXPECT_EQ(
      Column(db,
             "SELECT FEntryID, FCostItemID, FStdHourRate, FStdManuCost FROM "
             "OPCostHoursEntryCostItem ORDER BY FEntryID, FCostItemID"),
      (Lines{"11 400 10 20", "11 499 0.5 0.6", "12 400 20 60", "13 400 30 120", "14 400 40 200",
             "15 400 <null> <null>", "16 400 0.5 0.6", "21 400 0.5 0.6", "31 400 0.5 0.6"}));
  // Each entry of the priced bill and centre takes the set's FExtraRate and FExtraCostItemID,
  // hours type 7 included; the other entries keep NULL.
  EXPECT_EQ(Column(db,
                   "SELECT FEntryID, FExtraRate, FExtraCostItemID FROM OPCostHoursEntry "
                   "ORDER BY FEntryID"),
            (Lines{"11 0.15 450", "12 0.15 450", "13 0.15 450", "14 0.15 450", "15 0.15 450",
                   "16 <null> <null>", "21 <null> <null>", "31 <null> <null>"}));
}

// The call only reads the requisition: its entries and its status 1 come out as they went in.
TEST(UpdateEffectRequestDataTest, ChangesNothingOfTheRequisitionItself) {
  AccountSet db;
  Seed(db);
  const Lines before = Column(db,
                              "SELECT * FROM StdCost_EffectRequisitionEntry ORDER BY FID, "
                              "FIndex");
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateEffectRequestData(db.Dsn(), ApplyPara(rt::Variant(int32_t{0}))));
  EXPECT_EQ(Column(db, "SELECT * FROM StdCost_EffectRequisitionEntry ORDER BY FID, FIndex"),
            before);
  EXPECT_EQ(db.Text("SELECT FStatus FROM StdCost_EffectRequisition WHERE FID = 1001"), "1");
}

}  // namespace
}  // namespace r7m::stdcost::testing
