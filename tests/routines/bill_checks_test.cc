// Checks on a single bill: voucher, cost type, standard costs, period.
#include <gtest/gtest.h>

#include "src/routines/pub_function.h"
#include "tests/routines/suite_database.h"

namespace r7m::pub_function {
namespace {

using testing_support::RaisedBy;
using testing_support::SuiteDatabase;

// A bill master table and its entry table, as the standard-cost bills have them.
constexpr char kBillTables[] =
    "CREATE TABLE t_TestBill (FID INT NOT NULL PRIMARY KEY, FVchInterID INT NULL, "
    "FCostTypeID INT NOT NULL DEFAULT 0, FYear INT NULL, FPeriod INT NULL, "
    "FYearPeriod VARCHAR(20) NULL)\r\n"
    "CREATE TABLE t_TestBillEntry (FID INT NOT NULL, FEntryID INT NOT NULL, FItemID INT NULL)\r\n"
    "CREATE TABLE t_PlainBill (FID INT NOT NULL PRIMARY KEY)\r\n"
    "CREATE TABLE t_PlainBillEntry (FID INT NOT NULL, FItemID INT NULL)\r\n"
    "INSERT INTO StdCost_CostType (FID, FNumber, FName, FSystemDefineCheck) VALUES "
    "(101, 'S', 'system', 1), (102, 'U', 'user', 0)\r\n"
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FStandardCost) VALUES "
    "(501, '501', 'costed', 12.5), (502, '502', 'free', 0), (503, '503', 'free too', 0)\r\n"
    "INSERT INTO t_TestBill (FID, FVchInterID, FCostTypeID) VALUES "
    "(1, NULL, 101), (2, 0, 101), (3, 7, 101), (4, 0, 102), (5, 0, 999), (6, 0, 101), "
    "(7, 0, 101), (8, 0, 102)\r\n"
    "INSERT INTO t_TestBillEntry (FID, FEntryID, FItemID) VALUES "
    "(1, 1, 502), (1, 2, 501), (6, 1, 502), (6, 2, 503), (8, 1, 501)\r\n"
    "INSERT INTO t_PlainBill (FID) VALUES (1)\r\n"
    // A bill table of another client whose voucher, year and period columns are text.
    "CREATE TABLE t_TextBill (FID INT NOT NULL PRIMARY KEY, FVchInterID VARCHAR(10) NULL, "
    "FYear VARCHAR(10) NULL, FPeriod VARCHAR(10) NULL)\r\n"
    "INSERT INTO t_TextBill (FID, FVchInterID, FYear, FPeriod) VALUES "
    "(1, '0', '2010', '12'), (2, '7', '2011', '4'), (3, '00', '2011', '5'), "
    "(4, '-2', '2011', '10'), (5, NULL, '2012', '1')\r\n";

// Each test gets its own SuiteDatabase with the bill tables below. There are eight bills in
// t_TestBill. Their vouchers are NULL, 0 and 7. Their cost types are 101 (system flag 1), 102
// (flag 0) and 999, which has no StdCost_CostType row. Bills 1, 6 and 8 have entries.
class BillChecksTest : public ::testing::Test {
 protected:
  // The whole kBillTables script goes to Exec in one call, with its statements separated by
  // "\r\n". Every test in this fixture and in BillPeriodTest relies on these rows being present.
  void SetUp() override { db_.Exec(kBillTables); }
  // This is the data source handed to each check under test. It reaches the same database that
  // db_.Exec writes to, so rows a test adds are seen by the checks.
  const cDataSource& Ds() const { return db_.DataSource(); }

  // gtest builds a new fixture object for each test, so no test sees another test's rows.
  SuiteDatabase db_;
};

// Bill 1 has a NULL voucher, bill 2 has 0, bill 3 has 7, and bill 99 has no row. Only a value
// above zero counts as a voucher.
TEST_F(BillChecksTest, CheckVoucherIsTrueOnlyForAPositiveVoucher) {
  struct Case {
    int32_t fid;
    bool expected;
  } cases[] = {{1, false}, {2, false}, {3, true}, {99, false}};  // null, 0, 7, no bill
  for (const auto& c : cases)
    EXPECT_EQ(CheckVoucher(Ds(), c.fid, "t_TestBill"), c.expected) << c.fid;
}

TEST_F(BillChecksTest, TextColumnsCompareAsNumbers) {
  // This sets the current StdCost period to 2011.5, for the period column of the cases below.
  db_.Exec(
      "UPDATE t_SystemProfile SET FValue = '2011' WHERE FCategory = 'StdCost' AND FKey = "
      "'CurrentYear'\r\n"
      "UPDATE t_SystemProfile SET FValue = '5' WHERE FCategory = 'StdCost' AND FKey = "
      "'CurrentPeriod'");
  // Compared as text, "10" would sort before "5" and "00" would differ from "0". As numbers,
  // '2011','10' is after 2011.5, and "0", "00" and "-2" all fail the positive-voucher test.
  struct Case {
    int32_t fid;
    bool voucher;  // "0", "00" and "-2" are no voucher
    bool before;   // 2010.12 and 2011.4 come before 2011.5; 2011.10 does not
  } cases[] = {
      {1, false, true}, {2, true, true}, {3, false, false}, {4, false, false}, {5, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CheckVoucher(Ds(), c.fid, "t_TextBill"), c.voucher) << c.fid;
    EXPECT_EQ(IsBillPeriodBeforeCurrent(Ds(), c.fid, "t_TextBill", "StdCost"), c.before) << c.fid;
  }
}

// SqlTrace records statements while it lives. StartingWith keeps only those with the given
// prefixes, in the order they were sent. The expected list holds no reads of the system profile.
TEST_F(BillChecksTest, StatementsAreSentAsWritten) {
  // Bill 1 needs an FYearPeriod with a point. Without one, IsBillYearPeriodBeforeCurrent raises
  // kErrSubscript (see YearPeriodWithoutAPointFails), and the trace would stop short.
  db_.Exec("UPDATE t_TestBill SET FYearPeriod = '2010.12' WHERE FID = 1");
  testing_support::SqlTrace sent;
  CheckVoucher(Ds(), 3, "t_TestBill");
  // CheckCostTypeSpc sends three statements: the cost type's flag, the bill's entry items, then
  // the costed-item query. The item list keeps entry order, so bill 1's entries give "502,501".
  CheckCostTypeSpc(Ds(), 1, "t_TestBill");
  IsBillPeriodBeforeCurrent(Ds(), 3, "t_TestBill", "StdCost");
  IsBillYearPeriodBeforeCurrent(Ds(), 1, "t_TestBill");
  EXPECT_EQ(sent.StartingWith({"SELECT F", "select "}),
            (std::vector<std::string>{
                "SELECT FVchInterID FROM t_TestBill WHERE FID= 3",
                "select FSystemDefineCheck from StdCost_CostType a \r\n inner join t_TestBill b "
                "on a.FID=b.FCostTypeID WHERE b.FID= 1",
                "select E.FItemID from t_TestBill M inner join t_TestBillEntry E \r\n on M.FID = "
                "E.FID where M.FID = 1",
                "select FSTandardCost from T_ICITEM where FItemID in( 502,501 ) and FSTandardCost "
                "> 0 ",
                "SELECT FYear,FPeriod FROM t_TestBill WHERE FID= 3",
                "SELECT FYearPeriod FROM t_TestBill WHERE FID= 1",
            }));
}

// Bill 1 has type 101, flag 1, so it is true. Bill 4 has type 102, flag 0. Bill 5 has type 999,
// which has no type row, and bill 99 has no bill row. Both missing-row cases read as false, not as
// an error.
TEST_F(BillChecksTest, CheckCostTypeReadsTheSystemFlagOfTheBillsCostType) {
  struct Case {
    int32_t fid;
    bool expected;
  } cases[] = {{1, true}, {4, false}, {5, false}, {99, false}};  // system, user, no type, no bill
  for (const auto& c : cases) {
    EXPECT_EQ(CheckCostType(Ds(), c.fid, "t_TestBill"), c.expected) << c.fid;
  }
}

// The result is true only when the bill's type is a system type and at least one entry item has
// FStandardCost > 0. This matches the "FSTandardCost > 0" query in StatementsAreSentAsWritten.
TEST_F(BillChecksTest, CheckCostTypeSpcNeedsASystemTypeAndACostedItem) {
  struct Case {
    int32_t fid;
    bool expected;
  } cases[] = {
      {1, true},   // system type, one of two items costed
      {6, false},  // system type, every item at 0
      {7, false},  // system type, no entries
      {8, false},  // user type, costed item
      {99, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckCostTypeSpc(Ds(), c.fid, "t_TestBill"), c.expected) << c.fid;
  }
}

TEST_F(BillChecksTest, ErrorPathsPutTheirTagsStraightBeforeTheCaughtSource) {
  // What the data layer raises for a statement on a table that does not exist.
  rt::ComError raw = RaisedBy([&] { db_.Exec("SELECT FVchInterID FROM t_NoSuchBill WHERE FID= 1"); });
  // This confirms the baseline statement really fails. Without it, the equal-number checks below
  // could pass on two zeros.
  ASSERT_NE(raw.Number(), 0);

  // Each check keeps the data layer's error number and puts its own tag directly before the raised
  // Source, with no separator.
  rt::ComError voucher = RaisedBy([&] { CheckVoucher(Ds(), 1, "t_NoSuchBill"); });
  EXPECT_EQ(voucher.Number(), raw.Number());
  EXPECT_EQ(voucher.Source(), "PubFunction.CheckVoucher" + raw.Source());

  rt::ComError type = RaisedBy([&] { CheckCostType(Ds(), 1, "t_NoSuchBill"); });
  EXPECT_EQ(type.Number(), raw.Number());
  EXPECT_EQ(type.Source(), "PubFunction.CheckCostType" + raw.Source());

  // The inner CheckCostType fails (no FCostTypeID): both tags, run together.
  rt::ComError nested = RaisedBy([&] { CheckCostTypeSpc(Ds(), 1, "t_PlainBill"); });
  EXPECT_EQ(nested.Source(),
            "PubFunction.CheckCostTypeSpcPubFunction.CheckCostType" + raw.Source());
  EXPECT_FALSE(nested.Description().empty());

  // The entry query fails (no entry table): only the outer tag.
  db_.Exec(
      "CREATE TABLE t_LoneBill (FID INT NOT NULL, FCostTypeID INT NOT NULL)\r\n"
      "INSERT INTO t_LoneBill (FID, FCostTypeID) VALUES (1, 101)");
  rt::ComError outer = RaisedBy([&] { CheckCostTypeSpc(Ds(), 1, "t_LoneBill"); });
  EXPECT_EQ(outer.Source(), "PubFunction.CheckCostTypeSpc" + raw.Source());

  // The period checks have no error path: the data layer's error arrives untouched.
  rt::ComError period = RaisedBy([&] { IsBillPeriodBeforeCurrent(Ds(), 1, "t_NoSuchBill", ""); });
  EXPECT_EQ(period.Number(), raw.Number());
  EXPECT_EQ(period.Source(), raw.Source());
}

// Each name is rejected before any statement is sent. The error number is kErrInvalidProcCall.
// CheckVoucher's tag goes before the Source "R7MStdCostPublic", while IsBillPeriodBeforeCurrent
// adds no tag.
TEST_F(BillChecksTest, TableNamesMustBeNamesAsSqlServerWritesThem) {
  const char* bad_names[] = {
      "t_TestBill; DELETE FROM t_TestBill", "t_TestBill--",   "1Bill", "", "t_Test Bill",
      "[t_TestBill] WHERE 1=1 --",          "dbo.t_TestBill;"};
  for (const char* name : bad_names) {
    rt::ComError e = RaisedBy([&] { CheckVoucher(Ds(), 1, name); });
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall) << name;
    EXPECT_EQ(e.Source(), "PubFunction.CheckVoucherR7MStdCostPublic") << name;
    EXPECT_NE(e.Description().find("table name"), std::string::npos) << name;
    EXPECT_EQ(RaisedBy([&] { CheckCostTypeSpc(Ds(), 1, name); }).Number(), rt::kErrInvalidProcCall);
    EXPECT_EQ(RaisedBy([&] { IsBillPeriodBeforeCurrent(Ds(), 1, name, "StdCost"); }).Source(),
              "R7MStdCostPublic");
    EXPECT_EQ(RaisedBy([&] { IsBillYearPeriodBeforeCurrent(Ds(), 1, name); }).Number(),
              rt::kErrInvalidProcCall);
  }
  // All 8 bills are still present, so the DELETE inside the first bad name never ran.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM t_TestBill").ToLong(), 8);
  // A qualified or delimited name reaches the same table.
  for (const char* name : {"dbo.t_TestBill", "[t_TestBill]", "[dbo].[t_TestBill]"}) {
    // Each form must give the same answer as the plain name: false for bill 1, whose voucher is
    // NULL.
    EXPECT_EQ(CheckVoucher(Ds(), 1, name), CheckVoucher(Ds(), 1, "t_TestBill")) << name;
  }
  EXPECT_EQ(CheckCostTypeSpc(Ds(), 1, "dbo.t_TestBill"), CheckCostTypeSpc(Ds(), 1, "t_TestBill"));
}

// The current StdCost period is 2011.5 and the current OPCOST period is 2010.12. Bills 1 to 6 get
// a numeric year and period plus a zero-padded FYearPeriod. Bill 7 gets NULL year and period and
// '2011', which has no point.
class BillPeriodTest : public BillChecksTest {
 protected:
  void SetUp() override {
    BillChecksTest::SetUp();
    db_.Exec(
        "UPDATE t_SystemProfile SET FValue = '2011' WHERE FCategory = 'StdCost' AND FKey = "
        "'CurrentYear'\r\n"
        "UPDATE t_SystemProfile SET FValue = '5' WHERE FCategory = 'StdCost' AND FKey = "
        "'CurrentPeriod'\r\n"
        "UPDATE t_SystemProfile SET FValue = '2010' WHERE FCategory = 'OPCOST' AND FKey = "
        "'CurrentYear'\r\n"
        "UPDATE t_SystemProfile SET FValue = '12' WHERE FCategory = 'OPCOST' AND FKey = "
        "'CurrentPeriod'\r\n"
        "UPDATE t_TestBill SET FYear = 2010, FPeriod = 12, FYearPeriod = '2010.12' WHERE FID = "
        "1\r\n"
        "UPDATE t_TestBill SET FYear = 2011, FPeriod = 4, FYearPeriod = '2011.04' WHERE FID = 2\r\n"
        "UPDATE t_TestBill SET FYear = 2011, FPeriod = 5, FYearPeriod = '2011.05' WHERE FID = 3\r\n"
        "UPDATE t_TestBill SET FYear = 2011, FPeriod = 6, FYearPeriod = '2011.06' WHERE FID = 4\r\n"
        "UPDATE t_TestBill SET FYear = 2012, FPeriod = 1, FYearPeriod = '2012.01' WHERE FID = 5\r\n"
        "UPDATE t_TestBill SET FYear = 2010, FPeriod = 11, FYearPeriod = '2010.11' WHERE FID = "
        "6\r\n"
        "UPDATE t_TestBill SET FYear = NULL, FPeriod = NULL, FYearPeriod = '2011' WHERE FID = 7");
  }
};

// Both functions must agree on each case. 2010.12 and 2011.04 are before 2011.05. 2011.05 itself
// is not before it, since the comparison is strict. 2011.06 and 2012.01 are not before it, and
// bill 99 has no row, so it is false.
TEST_F(BillPeriodTest, ComparesWithTheCurrentStdCostPeriod) {
  struct Case {
    int32_t fid;
    bool expected;
  } cases[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {99, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsBillPeriodBeforeCurrent(Ds(), c.fid, "t_TestBill", "StdCost"), c.expected) << c.fid;
    EXPECT_EQ(IsBillYearPeriodBeforeCurrent(Ds(), c.fid, "t_TestBill"), c.expected) << c.fid;
  }
}

// The category is matched against OPCOST without regard to case. Any other category, including an
// empty one, compares with the StdCost period.
TEST_F(BillPeriodTest, OpcostInAnyCaseReadsTheOpcostPeriod) {
  // Bill 2011.04: before 2011.05 (StdCost), not before 2010.12 (OPCOST).
  struct Case {
    const char* category;
    bool expected;
  } cases[] = {{"OPCOST", false}, {"opcost", false}, {"OpCost", false},
               {"StdCost", true}, {"", true},        {"GL", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsBillPeriodBeforeCurrent(Ds(), 2, "t_TestBill", c.category), c.expected)
        << c.category;
  }
  // Bill 6 is 2010.11, which comes before OPCOST's 2010.12, so lower case still selects the OPCOST
  // period.
  EXPECT_TRUE(IsBillPeriodBeforeCurrent(Ds(), 6, "t_TestBill", "opcost"));  // 2010.11
}

TEST_F(BillPeriodTest, MissingOrTextProfileEntriesCountAsZero) {
  // With no CurrentYear row, the year counts as 0, so the current period is 0.5. No bill year is
  // before that, so both functions return false for every bill.
  db_.Exec("DELETE FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear'");
  for (int32_t fid : {1, 2, 6}) {
    EXPECT_FALSE(IsBillPeriodBeforeCurrent(Ds(), fid, "t_TestBill", "StdCost")) << fid;
    EXPECT_FALSE(IsBillYearPeriodBeforeCurrent(Ds(), fid, "t_TestBill")) << fid;
  }
  // A year that starts with a number is read up to its first non-digit; a period
  // that is text is 0, so only earlier years are before.
  db_.Exec(
      "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('StdCost', 'CurrentYear', "
      "'2011 AD')\r\n"
      "UPDATE t_SystemProfile SET FValue = 'five' WHERE FCategory = 'StdCost' AND FKey = "
      "'CurrentPeriod'");
  // '2011 AD' reads as 2011 and 'five' as 0, so the current period is 2011.0. 2010.12 falls in an
  // earlier year and is before it. 2011.04 is in the same year with a period above 0, so it is
  // not.
  EXPECT_TRUE(IsBillPeriodBeforeCurrent(Ds(), 1, "t_TestBill", "StdCost"));   // 2010.12
  EXPECT_FALSE(IsBillPeriodBeforeCurrent(Ds(), 2, "t_TestBill", "StdCost"));  // 2011.04
}

TEST_F(BillPeriodTest, YearPeriodWithoutAPointFails) {
  // No error path of its own: the error reaches the caller as raised.
  EXPECT_EQ(RaisedBy([&] { IsBillYearPeriodBeforeCurrent(Ds(), 7, "t_TestBill"); }).Number(),
            rt::kErrSubscript);
  // A bill without year and period is not before the current period.
  EXPECT_FALSE(IsBillPeriodBeforeCurrent(Ds(), 7, "t_TestBill", "StdCost"));
}

}  // namespace
}  // namespace r7m::pub_function
