// Sample account sets: deterministic content, the shape the standard-cost operations
// need, and refusals.
#include "suite/setup/sample_generator.h"

#include <gtest/gtest.h>

#include "runtime/com/error.h"
#include "runtime/host/transaction.h"
#include "suite/setup/installer.h"
#include "tests/setup/setup_test_support.h"

namespace suite::setup {
namespace {

using testing::DatabaseDigest;
using testing::SuiteTables;
using testing::TempDatabase;

// Returns the first column of the first row as a 64-bit integer. It serves for COUNT(*) and also
// for single stored values such as FMaxNum and FCurNo.
int64_t Count(rt::data::Connection& c, const std::string& sql) {
  auto rs = c.Execute(sql);
  return rs->FieldValue(rt::Variant(int32_t{0})).ToInt64();
}

std::string Profile(rt::data::Connection& c, const std::string& category, const std::string& key) {
  auto rs = c.Execute("SELECT FValue FROM t_SystemProfile WHERE FCategory = '" + category +
                      "' AND FKey = '" + key + "'");
  return rs->IsEOF() ? "<none>" : rs->FieldValue(rt::Variant(int32_t{0})).ToString();
}

std::string Digest(const TempDatabase& db) {
  auto c = db.Open();
  // Covers the schema, the components and the result tables of cost types 1 and 2, on a connection
  // of its own.
  return DatabaseDigest(*c, SuiteTables({1, 2}));
}

TEST(SampleGenerator, SameSeedSameContentOtherSeedOtherContent) {
  // a and b get identical options, and c differs only in the seed.
  TempDatabase a("a"), b("b"), c("c");
  SampleOptions options;
  options.seed = 42;
  options.item_count = 60;
  CreateSampleAccountSet(a.ConnectionString(), options);
  CreateSampleAccountSet(b.ConnectionString(), options);
  options.seed = 43;
  CreateSampleAccountSet(c.ConnectionString(), options);
  std::string da = Digest(a);
  EXPECT_EQ(da, Digest(b));
  EXPECT_NE(da, Digest(c));
  // No listed table may be missing. Otherwise two databases lacking the same table would match
  // without their content being compared.
  EXPECT_EQ(da.find("missing"), std::string::npos) << da;
}

// One account set of 300 items, checked for what the standard-cost operations read.
class SampleAccountSet : public ::testing::Test {
 protected:
  // The 300-item set is generated once for every test of the fixture, and each test only reads it.
  // The seed is left at its default.
  static void SetUpTestSuite() {
    db_ = new TempDatabase("shared");
    SampleOptions options;
    options.item_count = 300;
    summary_ = new SampleSummary(CreateSampleAccountSet(db_->ConnectionString(), options));
  }
  static void TearDownTestSuite() {
    delete summary_;
    delete db_;
  }
  // Each test gets its own connection to the shared file.
  void SetUp() override { c_ = db_->Open(); }

  static TempDatabase* db_;
  static SampleSummary* summary_;
  std::shared_ptr<rt::data::Connection> c_;
};
// Static members are defined outside the class and stay null until SetUpTestSuite runs.
TempDatabase* SampleAccountSet::db_ = nullptr;
SampleSummary* SampleAccountSet::summary_ = nullptr;

TEST_F(SampleAccountSet, SummaryMatchesTheTables) {
  EXPECT_EQ(summary_->Rows("t_ICItem"), 300);
  for (const auto& [table, rows] : summary_->rows) {
    if (table == "t_Item") continue;  // also holds cost items, centres and stocks
    EXPECT_EQ(Count(*c_, "SELECT COUNT(*) FROM " + table), rows) << table;
  }
  // The whole generated set must hold more than 3000 rows across its tables.
  EXPECT_GT(summary_->TotalRows(), 3000);
}

TEST_F(SampleAccountSet, ProfileNamesTheCurrentPeriod) {
  for (const char* category : {"IC", "StdCost", "OPCOST", "GL"}) {
    // Default options are used in SetUpTestSuite, so 2011 and 9 are the default year and period.
    // Every one of the four categories must carry the same period.
    EXPECT_EQ(Profile(*c_, category, "CurrentYear"), "2011") << category;
    EXPECT_EQ(Profile(*c_, category, "CurrentPeriod"), "9") << category;
  }
  EXPECT_EQ(Profile(*c_, "GL", "PeriodCount"), "12");
  EXPECT_EQ(Profile(*c_, "IC", "ICClosed"), "1");
}

TEST_F(SampleAccountSet, ItemsOfEveryKindWithPlanPricesAndUnits) {
  // Each of item classes 1, 2 and 3 must be present among the 300 items, with at least the given
  // counts.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM t_ICItem WHERE FErpclsID = 1"), 100);
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM t_ICItem WHERE FErpclsID = 2"), 50);
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM t_ICItem WHERE FErpclsID = 3"), 5);
  // Every item must have FTrack 81 and a positive plan price.
  EXPECT_EQ(Count(*c_, "SELECT COUNT(*) FROM t_ICItem WHERE FTrack <> 81 OR FPlanPrice <= 0"), 0);
  // Each of 2, 3 and 4 price decimals is used by more than 10 items.
  for (int d : {2, 3, 4})
    EXPECT_GT(
        Count(*c_, "SELECT COUNT(*) FROM t_ICItem WHERE FPriceDecimal = " + std::to_string(d)), 10);
  // The left join leaves u null only for items whose unit has no row in t_MeasureUnit, and there
  // must be none.
  EXPECT_EQ(Count(*c_,
                  "SELECT COUNT(*) FROM t_ICItem i LEFT JOIN t_MeasureUnit u ON u.FMeasureUnitID = "
                  "i.FUnitID WHERE u.FMeasureUnitID IS NULL"),
            0);
  // Units with a null coefficient and units with a non-zero scale must both occur.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM t_MeasureUnit WHERE FCoefficient IS NULL"), 0);
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM t_MeasureUnit WHERE FScale <> 0"), 0);
  // Every item needs rows in both t_ICItemMaterial and t_ICItemStandard.
  EXPECT_EQ(Count(*c_,
                  "SELECT COUNT(*) FROM t_ICItem WHERE FItemID NOT IN (SELECT FItemID FROM "
                  "t_ICItemMaterial) OR FItemID NOT IN (SELECT FItemID FROM t_ICItemStandard)"),
            0);
}

TEST_F(SampleAccountSet, StandardPricesDifferForAGoodShareOfPurchasedItems) {
  // The same checks run for cost type 1 and cost type 2.
  for (int cost_type : {1, 2}) {
    std::string ct = std::to_string(cost_type);
    int64_t priced = Count(*c_,
                           "SELECT COUNT(*) FROM StdCost_ItemStdPriceEntry e INNER JOIN "
                           "StdCost_ItemStdPrice b ON b.FID = e.FID "
                           "INNER JOIN t_ICItem i ON i.FItemID = e.FItemID WHERE b.FCostTypeID = " +
                               ct + " AND i.FErpclsID = 1");
    // Rounding both prices to the item's own decimals keeps differences below the shown precision
    // from counting.
    int64_t differing =
        Count(*c_,
              "SELECT COUNT(*) FROM StdCost_ItemStdPriceEntry e INNER JOIN StdCost_ItemStdPrice b "
              "ON b.FID = e.FID "
              "INNER JOIN t_ICItem i ON i.FItemID = e.FItemID WHERE b.FCostTypeID = " +
                  ct +
                  " AND i.FErpclsID = 1 AND e.FStdPrice > 0 AND ROUND(i.FPlanPrice, "
                  "i.FPriceDecimal) <> ROUND(e.FStdPrice, i.FPriceDecimal)");
    // Prices that differ raw but agree once rounded, across every item class. For example, at 2
    // decimals, 10.004 and 10.001 both show 10.00.
    int64_t equal_after_rounding =
        Count(*c_,
              "SELECT COUNT(*) FROM StdCost_ItemStdPriceEntry e INNER JOIN StdCost_ItemStdPrice b "
              "ON b.FID = e.FID "
              "INNER JOIN t_ICItem i ON i.FItemID = e.FItemID WHERE b.FCostTypeID = " +
                  ct +
                  " AND e.FStdPrice <> i.FPlanPrice AND ROUND(i.FPlanPrice, i.FPriceDecimal) = "
                  "ROUND(e.FStdPrice, i.FPriceDecimal)");
    EXPECT_GT(priced, 100) << ct;
    // This is differing/priced > 40% in integer form. With 150 priced items, 60 differing fails
    // (6000 is not above 6000) and 61 passes.
    EXPECT_GT(differing * 100, priced * 40) << ct;
    // At least one priced item must keep a standard price that matches its plan price.
    EXPECT_LT(differing, priced) << ct;
    EXPECT_GT(equal_after_rounding, 0) << ct;
    // No item is priced twice within a cost type.
    EXPECT_EQ(Count(*c_,
                    "SELECT COUNT(*) FROM (SELECT e.FItemID FROM StdCost_ItemStdPriceEntry e INNER "
                    "JOIN StdCost_ItemStdPrice b ON b.FID = e.FID WHERE b.FCostTypeID = " +
                        ct + " GROUP BY e.FItemID HAVING COUNT(*) > 1) d"),
              0);
  }
}

TEST_F(SampleAccountSet, CostTypeTwoIsCalculatedWithItsOwnResults) {
  // Only cost type 2 has calculation info, so cost type 1 reads as not calculated.
  EXPECT_EQ(Count(*c_, "SELECT COUNT(*) FROM StdCost_CostCalCostTypeInfo WHERE FCostTypeID = 2"),
            1);
  EXPECT_EQ(Count(*c_, "SELECT COUNT(*) FROM StdCost_CostCalCostTypeInfo WHERE FCostTypeID = 1"),
            0);
  // Self-made items whose calculated cost differs from the plan price after rounding.
  int64_t differing =
      Count(*c_,
            "SELECT COUNT(*) FROM (SELECT FItemID, FItemType, SUM(ISNULL(FMatCost,0) + "
            "ISNULL(FExtraCost,0) + ISNULL(FProcCost,0)) AS FStdCost "
            "FROM StdCost_CostCalResultMatCost_2 GROUP BY FItemID, FItemType) r INNER JOIN "
            "t_ICItem i ON i.FItemID = r.FItemID "
            "WHERE r.FItemType <> 1 AND r.FStdCost > 0 AND ROUND(i.FPlanPrice, i.FPriceDecimal) <> "
            "ROUND(r.FStdCost, i.FPriceDecimal)");
  EXPECT_GT(differing, 40);
  // Rows with item type 1 and rows with a null FExtraCost must both exist, so readers meet those
  // cases.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM StdCost_CostCalResultMatCost_2 WHERE FItemType = 1"),
            0);
  EXPECT_GT(
      Count(*c_, "SELECT COUNT(*) FROM StdCost_CostCalResultMatCost_2 WHERE FExtraCost IS NULL"),
      0);
  for (const char* table : {"StdCost_CostCalResult", "StdCost_CostCalResultProcCost",
                            "StdCost_CostCalMatInfo", "StdCost_CostCalMatInfoEntry",
                            "StdCost_CostCalCarriedCost", "StdCost_CostCalCarriedProcCost",
                            "StdCost_CostCalCarriedMatCost", "StdCost_CostCalCarriedAttachCost"}) {
    // Each result table must hold rows both in its _2 form and unsuffixed.
    EXPECT_GT(Count(*c_, std::string("SELECT COUNT(*) FROM ") + table + "_2"), 0) << table;
    EXPECT_GT(Count(*c_, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // The unsuffixed material-cost table holds cost type 1 rows only.
  EXPECT_EQ(Count(*c_, "SELECT COUNT(*) FROM StdCost_CostCalResultMatCost WHERE FCostTypeID <> 1"),
            0);
}

TEST_F(SampleAccountSet, BalancesShowTheSeparatelyRoundedCent) {
  // Items with two balance rows in the current period whose amounts, each rounded,
  // differ from the rounded amount of the total at the standard price.
  EXPECT_GT(
      Count(*c_,
            "SELECT COUNT(*) FROM (SELECT FItemID FROM ICInvBal WHERE FYear = 2011 AND FPeriod = 9 "
            "GROUP BY FItemID HAVING COUNT(*) > 1) t"),
      10);
  // FSeparate rounds each balance row to 2 decimals and then sums, while FTogether rounds the
  // summed quantity once. MAX picks the item's single cost type 1 price. For example, two rows of
  // quantity 1 at 0.333 give 0.33 + 0.33 = 0.66 against 0.67.
  int64_t cent_differences =
      Count(*c_,
            "SELECT COUNT(*) FROM (SELECT b.FItemID, SUM(ROUND(b.FBegQty * e.FStdPrice, 2)) AS "
            "FSeparate, "
            "ROUND(SUM(b.FBegQty) * MAX(e.FStdPrice), 2) AS FTogether FROM ICInvBal b "
            "INNER JOIN StdCost_ItemStdPriceEntry e ON e.FItemID = b.FItemID "
            "INNER JOIN StdCost_ItemStdPrice p ON p.FID = e.FID AND p.FCostTypeID = 1 "
            "WHERE b.FYear = 2011 AND b.FPeriod = 9 GROUP BY b.FItemID HAVING COUNT(*) > 1) t "
            "WHERE FSeparate <> FTogether");
  EXPECT_GT(cent_differences, 0);
  // Balance rows with a zero opening quantity must exist too.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM ICInvBal WHERE FBegQty = 0"), 0);
}

TEST_F(SampleAccountSet, WorkInProcessAndOperationCostBalances) {
  // Work-in-process detail must exist in period 9 and also in period 8.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM StdCost_ObjDetail WHERE FYear = 2011 AND FPeriod = 9"),
            20);
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM StdCost_ObjDetail WHERE FYear = 2011 AND FPeriod = 8"),
            0);
  // Items with both opening stock and opening work in process.
  EXPECT_GT(
      Count(*c_,
            "SELECT COUNT(DISTINCT d.FMaterielID) FROM StdCost_ObjDetail d INNER JOIN ICInvBal b "
            "ON b.FItemID = d.FMaterielID AND b.FYear = d.FYear AND b.FPeriod = d.FPeriod"),
      0);
  // At least one operation-cost opening balance must match a detail row on order, cost object,
  // cost centre and cost item.
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM OPCostInitBalance o INNER JOIN StdCost_ObjDetail d ON "
                  "d.FICMOInterID = o.FICMOInterID AND d.FCostObjID = o.FCostObjID AND "
                  "d.FCostCenterID = o.FCostCenterID AND d.FCostItemID = o.FCostItemID"),
            0);
}

TEST_F(SampleAccountSet, StockBillsOfEveryTransactionType) {
  // Each listed transaction type must have at least one stock bill.
  for (int type : {1, 2, 10, 21, 24, 28, 29, 40, 41, 43}) {
    EXPECT_GT(
        Count(*c_, "SELECT COUNT(*) FROM ICStockBill WHERE FTranType = " + std::to_string(type)), 0)
        << type;
  }
  // Some bills must be dated before the current period.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM ICStockBill WHERE FDate < '2011-09-01'"), 0);
  // Type 1 entries must occur both with a source bill and without one. ISNULL treats a null source
  // as none.
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM ICStockBillEntry e INNER JOIN ICStockBill b ON b.FInterID "
                  "= e.FInterID "
                  "WHERE b.FTranType = 1 AND ISNULL(e.FSourceInterId, 0) <> 0"),
            0);
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM ICStockBillEntry e INNER JOIN ICStockBill b ON b.FInterID "
                  "= e.FInterID "
                  "WHERE b.FTranType = 1 AND ISNULL(e.FSourceInterId, 0) = 0"),
            0);
  // Vouchers only before the period, so enabling standard costing is not blocked.
  EXPECT_GT(Count(*c_, "SELECT COUNT(*) FROM ICStockBill WHERE ISNULL(FVchInterID, 0) > 0"), 0);
  EXPECT_EQ(Count(*c_,
                  "SELECT COUNT(*) FROM ICStockBill WHERE ISNULL(FVchInterID, 0) > 0 AND FDate >= "
                  "'2011-09-01'"),
            0);
  // Every voucher id on a bill must name an existing t_Voucher row.
  EXPECT_EQ(Count(*c_,
                  "SELECT COUNT(*) FROM ICStockBill b WHERE ISNULL(b.FVchInterID, 0) > 0 AND "
                  "b.FVchInterID NOT IN (SELECT FVoucherID FROM t_Voucher)"),
            0);
  // The stored counter for ICStockBill must equal the highest FInterID in use.
  EXPECT_EQ(Count(*c_, "SELECT FMaxNum FROM ICMaxNum WHERE FTableName = 'ICStockBill'"),
            Count(*c_, "SELECT MAX(FInterID) FROM ICStockBill"));
}

TEST_F(SampleAccountSet, HoursBillsRateSetsAndStandardData) {
  // Period 9 hours entries of class type 1010204 must meet a cost type 2 rate set on both the
  // entry's cost item and its cost centre.
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM OPCostHoursEntryCostItem u1 INNER JOIN OPCostHoursEntry v1 "
                  "ON u1.FEntryID = v1.FEntryID "
                  "INNER JOIN OPCostHours v2 ON v1.FID = v2.FID INNER JOIN StdCost_StdRateSetEntry "
                  "v3 ON u1.FCostItemID = v3.FCostItemID "
                  "INNER JOIN StdCost_StdRateSet v4 ON v3.FID = v4.FID AND v1.FCostCenterID = "
                  "v4.FCostCenterID "
                  "WHERE v2.FClassTypeID = 1010204 AND v2.FYear = 2011 AND v2.FPeriod = 9 AND "
                  "v4.FCostTypeID = 2"),
            0);
  // Hours types outside 0 to 3 must also occur.
  EXPECT_GT(
      Count(*c_, "SELECT COUNT(*) FROM OPCostHoursEntry WHERE FHoursType NOT IN (0, 1, 2, 3)"), 0);
  // Standard data and custom expense data must both have entries for the period written as
  // '2011.09'.
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM StdCost_StandardData M INNER JOIN "
                  "StdCost_StandardDataEntry E ON E.FID = M.FID "
                  "WHERE M.FYearPeriod = '2011.09'"),
            0);
  EXPECT_GT(Count(*c_,
                  "SELECT COUNT(*) FROM StdCost_CustomExpStdData M INNER JOIN "
                  "StdCost_CustomExpStdDataEntry E ON E.FID = M.FID "
                  "WHERE M.FYearPeriod = '2011.09'"),
            0);
  // The bill-code counter for 1010200 must equal the number of standard data headers.
  EXPECT_EQ(Count(*c_, "SELECT FCurNo FROM t_BillCodeRule WHERE FBillType = 1010200"),
            Count(*c_, "SELECT COUNT(*) FROM StdCost_StandardData"));
  for (int type : {3, 4}) {
    // StdCostBalance must hold period 9 rows of both type 3 and type 4.
    EXPECT_GT(Count(*c_,
                    "SELECT COUNT(*) FROM StdCostBalance WHERE FYear = 2011 AND FPeriod = 9 AND "
                    "FTypeID = " +
                        std::to_string(type)),
              0)
        << type;
  }
}

TEST(SampleGeneratorRefusals, BadOptionsAndUnsuitableDatabases) {
  TempDatabase db("refusals");
  struct Case {
    const char* name;
    SampleOptions options;
  };
  // Option fields run seed, item count, year, period. Zero items, 1000001 items, period 13 and the
  // years 2010 and 2031 are each refused.
  std::vector<Case> bad = {{"no items", {1, 0, 2011, 9}},
                           {"too many items", {1, 1000001, 2011, 9}},
                           {"period 13", {1, 12, 2011, 13}},
                           {"before the calendar", {1, 12, 2010, 1}},
                           {"after the calendar", {1, 12, 2031, 1}}};
  for (const Case& c : bad) {
    try {
      CreateSampleAccountSet(db.ConnectionString(), c.options);
      ADD_FAILURE() << c.name;
    } catch (const rt::ComError& e) {
      // Every bad option is refused with kErrInvalidProcCall.
      EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall) << c.name;
    }
  }
  // Nothing was installed by the refused calls.
  EXPECT_FALSE(HasSuiteSchema(*db.Open()));

  // GenerateSampleData is called directly on a connection inside a transaction with default
  // options. Any success is a failure of the test.
  auto expect_refusal = [&](int32_t number) {
    try {
      rt::host::RunTransactional([&] {
        auto c = db.Open();
        GenerateSampleData(*c, SampleOptions{});
      });
      ADD_FAILURE() << "generated";
    } catch (const rt::ComError& e) {
      EXPECT_EQ(e.Number(), number) << e.Description();
    }
  };
  // On an empty file there is no schema to generate into.
  expect_refusal(kErrNoSchema);
  // Installs a small set with seed 7 and 12 items, whose digest must survive both refusals below.
  CreateSampleAccountSet(db.ConnectionString(), SampleOptions{7, 12, 2011, 9});
  std::string before = Digest(db);
  // A set that already holds sample data is refused as not new.
  expect_refusal(kErrNotNewAccountSet);
  try {
    CreateSampleAccountSet(db.ConnectionString(), SampleOptions{7, 12, 2011, 9});
    ADD_FAILURE() << "installed twice";
  } catch (const rt::ComError& e) {
    // A second full install is refused because the schema is already there.
    EXPECT_EQ(e.Number(), kErrSchemaExists);
  }
  // An equal digest shows that neither refusal wrote anything.
  EXPECT_EQ(Digest(db), before);
}

TEST(SampleGeneratorRefusals, AFailureWhileGeneratingLeavesNoDatabase) {
  TempDatabase db("fault");
  // Cost type 2's result tables are already there, so the generator fails when it
  // comes to make them, long after the install and the first thousands of rows.
  db.Open()->Execute("CREATE TABLE StdCost_CostCalResultProcCost_2 (FItemID INT NOT NULL)");
  try {
    CreateSampleAccountSet(db.ConnectionString(), SampleOptions{1, 200, 2011, 9});
    ADD_FAILURE() << "generated";
  } catch (const rt::ComError& e) {
    // The clash surfaces as a failed script, not as a refused call.
    EXPECT_EQ(e.Number(), kErrScriptFailed) << e.Description();
  }
  auto c = db.Open();
  // Everything the failed call made is gone, while the table created before the call stays.
  EXPECT_FALSE(HasSuiteSchema(*c));
  EXPECT_FALSE(TableExists(*c, "t_ICItem"));
  EXPECT_FALSE(TableExists(*c, "StdCost_CostCalResult_2"));
  EXPECT_TRUE(TableExists(*c, "StdCost_CostCalResultProcCost_2"));
}

}  // namespace
}  // namespace suite::setup
