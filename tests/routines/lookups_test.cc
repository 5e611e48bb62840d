// Account and item-detail lookups.
#include <gtest/gtest.h>

#include "src/routines/globals.h"
#include "tests/routines/suite_database.h"

namespace r7m::globals {
namespace {

using testing_support::RaisedBy;
using testing_support::SuiteDatabase;

// Account group 11 exists. Account 1001 has FDetail 1 and account 1002 has FDetail 0.
class LookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(
        "INSERT INTO t_AcctGroup (FGroupID, FName) VALUES (11, 'assets')\r\n"
        "INSERT INTO t_Account (FAccountID, FNumber, FName, FGroupID, FDetail) VALUES "
        "(1001, '1001', 'cash', 11, 1), (1002, '1002', 'bank', 11, 0)");
  }
  const cDataSource& Ds() const { return db_.DataSource(); }
  // Count takes a table name with an optional WHERE clause, for example "t_ItemDetail WHERE
  // FDetailCount = 1", and returns COUNT(*) through Value.
  int32_t Count(const std::string& where) const {
    return db_.Value("SELECT COUNT(*) FROM " + where).ToLong();
  }
  SuiteDatabase db_;
};

TEST_F(LookupsTest, AccountGroupsAndDetailAccounts) {
  EXPECT_TRUE(AccountGroupExists(Ds(), 11));
  EXPECT_FALSE(AccountGroupExists(Ds(), 12));
  EXPECT_TRUE(IsDetailAccount(Ds(), 1001));
  EXPECT_FALSE(IsDetailAccount(Ds(), 1002));
  // An account that does not exist has no FDetail to read.
  EXPECT_EQ(RaisedBy([&] { IsDetailAccount(Ds(), 9999); }).Number(), 3021);
}

// Each entry is an item class with an item. Class 2 has item 0, so it is left out: the combination
// is stored as FDetailCount 2 with F1=5 and F2001=7, and F2 stays NULL. Asking with create false
// finds nothing and returns 0, writes no row, but still opens a connection and hands it back.
TEST_F(LookupsTest, FindsOrCreatesACombination) {
  const std::vector<ItemDetailEntry> entries = {{1, 5}, {2, 0}, {2001, 7}};
  std::shared_ptr<rt::data::Connection> connection;
  EXPECT_EQ(GetItemDetailID(Ds(), entries, 3, false, connection), 0);
  ASSERT_TRUE(connection);  // handed back to the caller, open
  EXPECT_EQ(connection->State(), rt::data::kStateOpen);
  EXPECT_EQ(Count("t_ItemDetail"), 0);

  // Creating adds one t_ItemDetail row and one t_ItemDetailV row for each entry whose item is not
  // 0, so two rows here.
  int32_t id = GetItemDetailID(Ds(), entries, 3, true, connection);
  EXPECT_GT(id, 0);
  const std::string row = "t_ItemDetail WHERE FDetailID = " + std::to_string(id);
  EXPECT_EQ(Count(row + " AND FDetailCount = 2 AND F1 = 5 AND F2001 = 7 AND F2 IS NULL"), 1);
  EXPECT_EQ(Count("t_ItemDetailV WHERE FDetailID = " + std::to_string(id)), 2);
  EXPECT_EQ(Count("t_ItemDetailV WHERE FItemClassID = 2001 AND FItemID = 7"), 1);

  // Found again, with or without creating; the caller's connection is used and kept.
  auto same = connection;
  EXPECT_EQ(GetItemDetailID(Ds(), entries, 3, true, connection), id);
  // Entry order does not matter: {2001,7},{1,5} finds the same row. Class 2 with item 0 changes
  // nothing either.
  EXPECT_EQ(GetItemDetailID(Ds(), {{2001, 7}, {1, 5}}, 2, false, connection), id);
  EXPECT_EQ(connection, same);
  EXPECT_EQ(connection->State(), rt::data::kStateOpen);
  EXPECT_EQ(Count("t_ItemDetail"), 1);
  // A subset is another combination.
  EXPECT_EQ(GetItemDetailID(Ds(), {{1, 5}}, 1, false, connection), 0);
  connection->Close();
}

// The lookup query and the insert both name only the non-zero entries. The new id is then read
// back with MAX(FDetailID), and each entry gets its own V insert carrying that id.
TEST_F(LookupsTest, StatementsAreSentAsWritten) {
  testing_support::SqlTrace sent;
  AccountGroupExists(Ds(), 11);
  IsDetailAccount(Ds(), 1001);
  std::shared_ptr<rt::data::Connection> connection;
  const int32_t id = GetItemDetailID(Ds(), {{1, 5}, {2, 0}, {2001, 7}}, 3, true, connection);
  connection->Close();
  const std::string detail = std::to_string(id);
  EXPECT_EQ(
      sent.StartingWith({"Select ", "SELECT Fdetail", "Insert Into"}),
      (std::vector<std::string>{
          "Select FGroupID From t_AcctGroup Where FGroupID=11",
          "SELECT Fdetail from t_Account Where  FAccountID = 1001",
          "Select FDetailID From t_ItemDetail Where FDetailCount = 2 And F1=5 And F2001=7",
          "Insert Into t_ItemDetail(FDetailCount,F1,F2001) values(2,5,7)",
          "Select MAX(FDetailID) From t_ItemDetail",
          "Insert Into t_ItemDetailV(FDetailID,FItemClassID,FItemID)Values(" + detail + ",1,5)",
          "Insert Into t_ItemDetailV(FDetailID,FItemClassID,FItemID)Values(" + detail + ",2001,7)",
      }));
}

TEST_F(LookupsTest, LookupUsesTheCountButRowsCoverTheWholeArray) {
  std::shared_ptr<rt::data::Connection> connection;
  // A count of 1 limits the lookup and the t_ItemDetail row to the first entry, F1=6. The
  // t_ItemDetailV rows still cover both entries. A count of 2 over a one-element array raises
  // kErrSubscript.
  int32_t id = GetItemDetailID(Ds(), {{1, 6}, {3, 9}}, 1, true, connection);
  EXPECT_EQ(Count("t_ItemDetail WHERE FDetailCount = 1 AND F1 = 6 AND F3 IS NULL"), 1);
  EXPECT_EQ(Count("t_ItemDetailV WHERE FDetailID = " + std::to_string(id)), 2);
  EXPECT_EQ(RaisedBy([&] {
              GetItemDetailID(Ds(), {{1, 6}}, 2, true, connection);
            }).Number(),
            rt::kErrSubscript);
  connection->Close();
}

TEST_F(LookupsTest, AllItemsZeroIsTheEmptyCombination) {
  std::shared_ptr<rt::data::Connection> connection;
  // With every item 0, the combination has FDetailCount 0 and no V rows. An empty array with count
  // 0 then finds that same row.
  EXPECT_EQ(GetItemDetailID(Ds(), {{1, 0}, {2, 0}}, 2, false, connection), 0);
  int32_t id = GetItemDetailID(Ds(), {{1, 0}, {2, 0}}, 2, true, connection);
  EXPECT_GT(id, 0);
  EXPECT_EQ(Count("t_ItemDetail WHERE FDetailCount = 0"), 1);
  EXPECT_EQ(Count("t_ItemDetailV"), 0);
  EXPECT_EQ(GetItemDetailID(Ds(), {}, 0, false, connection), id);
  connection->Close();
}

TEST_F(LookupsTest, DetailIDFromDictionary) {
  std::shared_ptr<rt::data::Connection> connection;
  // Keys are item-class numbers written as text, and values are item ids. A value of 0 is skipped,
  // and the text "7" works as item 7. The result must equal GetItemDetailID over {1,5},{2001,7}.
  auto classes = std::make_shared<rt::lumo::Dictionary>();
  classes->SetValue("1", rt::Variant(int32_t{5}));
  classes->SetValue("2", rt::Variant(int32_t{0}));  // skipped
  classes->SetValue("2001", rt::Variant("7"));
  EXPECT_EQ(DetailIDFromDictionary(Ds(), classes, false, connection), 0);
  int32_t id = DetailIDFromDictionary(Ds(), classes, true, connection);
  EXPECT_GT(id, 0);
  EXPECT_EQ(GetItemDetailID(Ds(), {{1, 5}, {2001, 7}}, 2, false, connection), id);
  EXPECT_EQ(Count("t_ItemDetailV WHERE FDetailID = " + std::to_string(id)), 2);

  // A null or empty dictionary returns 0 without opening a connection, so untouched stays null.
  std::shared_ptr<rt::data::Connection> untouched;
  EXPECT_EQ(DetailIDFromDictionary(Ds(), nullptr, true, untouched), 0);
  EXPECT_EQ(DetailIDFromDictionary(Ds(), std::make_shared<rt::lumo::Dictionary>(), true, untouched),
            0);
  EXPECT_FALSE(untouched);
  auto bad = std::make_shared<rt::lumo::Dictionary>();
  // The key "F1" is not a class number, so the call raises kErrTypeMismatch.
  bad->SetValue("F1", rt::Variant(int32_t{5}));
  EXPECT_EQ(RaisedBy([&] { DetailIDFromDictionary(Ds(), bad, true, connection); }).Number(),
            rt::kErrTypeMismatch);
  connection->Close();
}

}  // namespace
}  // namespace r7m::globals
