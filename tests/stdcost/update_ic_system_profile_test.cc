// UpdateICSystemProfile: the twelve inventory parameters, the items' standard data
// and the adjustment bill list, and a second run that changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"

namespace r7m::stdcost::testing {
namespace {

// Items 1 and 2 have material data; item 3 has standard data only.
constexpr char kSeed[] =
    "INSERT INTO t_ICItemStandard (FItemID, FStandardCost, FPOVAcctID) VALUES\n"
    "  (1, 0, NULL), (2, 1.5, 9), (3, 4, 7)\n"
    "INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice, FAPAcctID) VALUES\n"
    "  (1, 12.5, 1001), (2, 3.25, 1002), (4, 99, 1004)\n"
    "INSERT INTO ICListTemplate (FID, FTranType, FName, FName_CHT, FName_EN) VALUES\n"
    "  (2, 101, N'成本调整单', N'成本調整單', N'Cost adjustment bill')\n";

// One IC parameter with its value before and after UpdateICSystemProfile.
struct Entry {
  const char* key;
  const char* before;  // as the new account set has it
  const char* after;
};

// Twelve keys, each with a different value after the call; the test checks every one against both
// columns.
const Entry kEntries[] = {
    {"CheckBillPosted", "0", "1"},  {"CalculateType", "1", "0"},
    {"TransferBillType", "1", "0"}, {"IsShowStockData", "0", "1"},
    {"AdjustPrice", "1", "3"},      {"IsTranRePrice", "0", "1"},
    {"NoOriginPrice", "1", "3"},    {"NegPrice", "1", "3"},
    {"ReproducePrice", "0", "1"},   {"ZanGuDiffMethod", "1", "0"},
    {"MakeZanGuVoucher", "1", "0"}, {"NoAmountRedBlueBill", "1", "0"},
};

// Reads one IC parameter as text, building the query by concatenating the key into it.
std::string IcValue(const AccountSet& db, const std::string& key) {
  return db.Text("SELECT FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = '" + key +
                 "'");
}

TEST(UpdateICSystemProfileTest, SetsTheParametersTheStandardDataAndTheBillListName) {
  AccountSet db;
  db.Exec(kSeed);
  // MakeZanGuVoucher is set to 1 first, so the check of the before values passes and the call has
  // a 1 to turn into 0.
  db.Exec(
      "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = "
      "'MakeZanGuVoucher'");
  for (const Entry& e : kEntries) ASSERT_EQ(IcValue(db, e.key), e.before) << e.key;
  // Counted so the check after the call shows the parameters were updated in place, with no rows
  // added or removed.
  const int32_t profile_rows = db.Count("t_SystemProfile");

  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateICSystemProfile(db.Dsn()));

  for (const Entry& e : kEntries) EXPECT_EQ(IcValue(db, e.key), e.after) << e.key;
  EXPECT_EQ(db.Count("t_SystemProfile"), profile_rows);
  EXPECT_EQ(IcValue(db, "ICClosed"), "0");

  // Standard cost and FPOVAcctID take the material's plan price and FAPAcctID for items 1 and 2,
  // overwriting 0, NULL, 1.5 and 9. Item 3 has no material row and keeps 4 and 7. Item 4 has
  // material data only and gets no standard row.
  auto rows =
      db.Rows("SELECT FItemID, FStandardCost, FPOVAcctID FROM t_ICItemStandard ORDER BY FItemID");
  ASSERT_EQ(rows.size(), 3u);
  const char* expected[][3] = {{"1", "12.5", "1001"}, {"2", "3.25", "1002"}, {"3", "4", "7"}};
  for (size_t i = 0; i < rows.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Shown(rows[i][c]), expected[i][c]) << i << "," << c;
  EXPECT_EQ(db.Count("t_ICItemStandard WHERE FItemID = 4"), 0);

  // FID 1 is not seeded here and gets new names in all three languages. FID 2, seeded with the old
  // Chinese name, keeps it, so the rename does not go by name alone.
  auto renamed = db.Rows("SELECT FName, FName_CHT, FName_EN FROM ICListTemplate WHERE FID = 1");
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(Shown(renamed[0][0]), "差异调整单");
  EXPECT_EQ(Shown(renamed[0][1]), "差異調整單");
  EXPECT_EQ(Shown(renamed[0][2]), "difference Adjustment");
  EXPECT_EQ(db.Text("SELECT FName FROM ICListTemplate WHERE FID = 2"), "成本调整单");
}

// A missing IC key is not created, and the dump after a second run equals the dump after the
// first, so running again on the first run's result changes nothing.
TEST(UpdateICSystemProfileTest, CreatesNoMissingEntryAndASecondRunChangesNothing) {
  AccountSet db;
  db.Exec(kSeed);
  db.Exec("DELETE FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'NegPrice'");
  CMStdCostPublic service;
  EXPECT_TRUE(service.UpdateICSystemProfile(db.Dsn()));
  EXPECT_EQ(db.Count("t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'NegPrice'"), 0);
  const std::string after_first = db.Dump();
  EXPECT_TRUE(service.UpdateICSystemProfile(db.Dsn()));
  EXPECT_EQ(db.Dump(), after_first);
}

}  // namespace
}  // namespace r7m::stdcost::testing
