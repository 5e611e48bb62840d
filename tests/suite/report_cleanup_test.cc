// "R7MSTDCostRpt.CUpdateData" called as the period close calls it: after the profile has
// moved to the new period, with sDsn by reference.
#include "suite/components/suite_errors.h"
#include "suite_db_fixture.h"

namespace suite_test {
namespace {

class ReportCleanupTest : public SuiteDbTest {
 protected:
  // The rows run from 2010.12 to 2012.1, with two items in 2011.9, so each case removes a
  // different tail and whole periods go, not single rows.
  void SetUp() override {
    SuiteDbTest::SetUp();
    Exec(
        "INSERT INTO StdCost_RptInvBalDiff (FYear, FPeriod, FItemID) VALUES "
        "(2010, 12, 1), (2011, 8, 1), (2011, 9, 1), (2011, 9, 2), (2011, 10, 1), (2011, 12, 1), "
        "(2012, 1, 1)");
  }
  // The profile values are written as text, which lets the tests store values that are not period
  // numbers.
  void SetPeriod(const std::string& year, const std::string& period) {
    Exec("UPDATE t_SystemProfile SET FValue = '" + year +
         "' WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear'");
    Exec("UPDATE t_SystemProfile SET FValue = '" + period +
         "' WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod'");
  }
  // The dsn is passed in a vector so that the by-reference argument can be written back; the
  // method itself gives Empty.
  void Clean() {
    rt::ObjectPtr report = rt::CreateObject("R7MSTDCostRpt.CUpdateData");
    std::vector<rt::Variant> args = {dsn_};
    EXPECT_TRUE(CallByRef(report, "DeleteIcInvBelBelDiff", args).IsEmpty());
  }
  // Writes one "year.period " entry per row in order, so a repeated entry shows that both rows of
  // that period survived.
  std::string Left() const {
    auto connection = Open();
    auto rs = connection->Execute(
        "SELECT FYear, FPeriod FROM StdCost_RptInvBalDiff ORDER BY FYear, FPeriod, FItemID");
    std::string out;
    for (; !rs->IsEOF(); rs->MoveNext()) {
      out += rs->FieldValue(rt::Variant(0)).ToString() + "." +
             rs->FieldValue(rt::Variant(1)).ToString() + " ";
    }
    connection->Close();
    return out;
  }
};

TEST_F(ReportCleanupTest, DeletesTheClosedPeriodAndLaterOnes) {
  struct Case {
    const char* year;
    const char* period;
    const char* left;
  };
  // The profile already holds the period after the one closed, so the method steps back one period
  // to find it. With PeriodCount 12, 2012.1 steps back to 2011.12, and that period and all later
  // ones are deleted.
  const Case cases[] = {
      {"2011", "10", "2010.12 2011.8 "},                       // 2011.09 was closed
      {"2012", "1", "2010.12 2011.8 2011.9 2011.9 2011.10 "},  // 2011.12 was closed
  };
  for (const auto& c : cases) {
    // Rebuilds the account set so that each case starts again from all seven rows.
    TearDown();
    SetUp();
    SetPeriod(c.year, c.period);
    Clean();
    EXPECT_EQ(Left(), c.left) << c.year << "." << c.period;
  }
}

TEST_F(ReportCleanupTest, WorksInsideTheClosesTransaction) {
  SetPeriod("2011", "9");
  std::string before = Left();
  rt::host::RunTransactional([&] {
    // The close moves the profile first, then calls the clean-up.
    SetPeriod("2011", "10");
    Clean();
    EXPECT_EQ(Left(), "2010.12 2011.8 ");
    // Aborting undoes both the profile move and the deletes, so the table reads as it did before.
    rt::host::SetAbort();
  });
  EXPECT_EQ(Left(), before);
}

TEST_F(ReportCleanupTest, BadProfileRaisesAndDeletesNothing) {
  std::string before = Left();
  rt::ObjectPtr report = rt::CreateObject("R7MSTDCostRpt.CUpdateData");
  std::vector<rt::Variant> args = {dsn_};
  // A period of "x", 0 or empty is refused before anything is deleted.
  for (const char* period : {"x", "0", ""}) {
    SetPeriod("2011", period);
    EXPECT_EQ(RaisedBy([&] { CallByRef(report, "DeleteIcInvBelBelDiff", args); }).Number(),
              suite::kErrProfileEntry)
        << period;
  }
  SetPeriod("2012", "1");
  // Stepping back from period 1 crosses the year and needs PeriodCount, so without that entry the
  // call raises too.
  Exec("DELETE FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'PeriodCount'");
  EXPECT_EQ(RaisedBy([&] { CallByRef(report, "DeleteIcInvBelBelDiff", args); }).Number(),
            suite::kErrProfileEntry);
  // A dsn with no ConnectString key is refused as an invalid procedure call.
  std::vector<rt::Variant> no_connect = {std::string("LANGUAGE=chs")};
  EXPECT_EQ(RaisedBy([&] { CallByRef(report, "DeleteIcInvBelBelDiff", no_connect); }).Number(),
            rt::kErrInvalidProcCall);
  EXPECT_EQ(Left(), before);
}

}  // namespace
}  // namespace suite_test
