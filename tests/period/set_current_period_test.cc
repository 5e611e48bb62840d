// Setting the current period, with and without deleting the data of later periods.
#include <gtest/gtest.h>

#include "runtime/host/transaction.h"
#include "src/period/c_periodic.h"
#include "tests/period/period_support.h"

namespace r7m::period::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each test gets a new AccountSet and CPeriodic from this fixture, so no test sees another's
// writes.
class SetCurrentPeriodTest : public ::testing::Test {
 protected:
  // Periods 2010.12 to 2011.05 each hold balances of every type and one bill of each
  // kind with two entries; the profile names 2011.05.
  void SetUp() override {
    // The profile stores the period unpadded, as "5", so ProfilePeriod reads 2011.5 until a call
    // changes it.
    db_.SetProfile("StdCost", "CurrentYear", "2011");
    db_.SetProfile("StdCost", "CurrentPeriod", "5");
    const int32_t periods[][2] = {{2010, 12}, {2011, 1}, {2011, 2},
                                  {2011, 3},  {2011, 4}, {2011, 5}};
    // FIDs run 1 to 6 in period order, 1 for 2010.12 up to 6 for 2011.05, which the expectations
    // below rely on; setup leaves 24 balance rows and 12 entry rows per bill kind.
    int32_t fid = 1;
    for (const auto& [year, period] : periods) {
      for (int32_t type = 1; type <= 4; ++type) db_.AddBalance(year, period, type, 11, 1, 2, 3);
      // Padded like the year-period the Add helpers compute, so all three tables compare the same
      // strings, e.g. 2011.05 > 2011.02.
      std::string text = std::to_string(year) + (period < 10 ? ".0" : ".") + std::to_string(period);
      db_.AddStandardData(fid, text, "OLD" + std::to_string(fid), "std " + text,
                          {{1, 11, 1.5, "a"}, {2, 12, 2.5, "b"}});
      db_.AddCustomExpData(fid, year, period, "OLDC" + std::to_string(fid), "ce " + text,
                           {{1, 21, 31, 41, 1, "n", "m"}, {2, 22, 32, 42, 2, "n", "m"}});
      ++fid;
    }
  }

  AccountSet db_;
  CPeriodic periodic_;
};

TEST_F(SetCurrentPeriodTest, UnClosedBackToAnEarlierPeriodDeletesLaterPeriodsOnly) {
  // Going back to 2011.2 removes 2011.03 to 2011.05: three periods of four balances stay, and
  // bills 1 to 3 keep their two entries each, six in all.
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 2, true));

  EXPECT_EQ(db_.ProfilePeriod(), "2011.2");
  EXPECT_EQ(db_.ShownRows("SELECT FYearPeriod, COUNT(*) FROM StdCostBalance GROUP BY FYearPeriod "
                     "ORDER BY FYearPeriod"),
            (Rows{{"2010.12", "4"}, {"2011.01", "4"}, {"2011.02", "4"}}));
  EXPECT_EQ(db_.ShownRows("SELECT FID, FYearPeriod FROM StdCost_StandardData ORDER BY FID"),
            (Rows{{"1", "2010.12"}, {"2", "2011.01"}, {"3", "2011.02"}}));
  EXPECT_EQ(db_.ShownRows("SELECT DISTINCT FID FROM StdCost_StandardDataEntry ORDER BY FID"),
            (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(db_.Count("StdCost_StandardDataEntry"), 6);
  EXPECT_EQ(db_.ShownRows("SELECT FID, FYearPeriod FROM StdCost_CustomExpStdData ORDER BY FID"),
            (Rows{{"1", "2010.12"}, {"2", "2011.01"}, {"3", "2011.02"}}));
  EXPECT_EQ(db_.ShownRows("SELECT DISTINCT FID FROM StdCost_CustomExpStdDataEntry ORDER BY FID"),
            (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(db_.Count("StdCost_CustomExpStdDataEntry"), 6);
}

TEST_F(SetCurrentPeriodTest, WithoutUnClosedOnlyTheProfileChanges) {
  const std::string before = db_.Dump(kPeriodTables);
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 2, false));
  EXPECT_EQ(db_.ProfilePeriod(), "2011.2");

  // Late bound, bUnClosed omitted, and passed by reference as False: left unchanged.
  std::vector<rt::Variant> omitted = {rt::Variant(db_.Dsn()), rt::Variant(2011), rt::Variant(3)};
  EXPECT_TRUE(periodic_.Invoke("SetCurrentPeriod", rt::CallKind::kMethod, omitted).ToBool());
  EXPECT_EQ(db_.ProfilePeriod(), "2011.3");
  std::vector<rt::Variant> by_ref = {rt::Variant(db_.Dsn()), rt::Variant(2011), rt::Variant(4),
                                     rt::Variant(false)};
  EXPECT_TRUE(periodic_.Invoke("SetCurrentPeriod", rt::CallKind::kMethod, by_ref).ToBool());
  // The by-reference argument must come back still a Boolean holding False.
  EXPECT_EQ(by_ref[3].Type(), rt::VarType::kBoolean);
  EXPECT_FALSE(by_ref[3].ToBool());
  EXPECT_EQ(db_.ProfilePeriod(), "2011.4");

  // Restoring period 5 makes the dump equal again only if the three calls wrote nothing but
  // CurrentPeriod.
  db_.SetProfile("StdCost", "CurrentPeriod", "5");
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
}

TEST_F(SetCurrentPeriodTest, UnClosedAfterEveryStoredPeriodDeletesNothing) {
  // The profile is set to 6 first so the call's own profile write leaves the dump unchanged; with
  // 2011.06 after every stored period nothing is deleted either.
  db_.SetProfile("StdCost", "CurrentPeriod", "6");
  const std::string before = db_.Dump(kPeriodTables);
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 6, true));
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
}

TEST_F(SetCurrentPeriodTest, UnClosedIntoAnEarlierYearKeepsItsLastPeriod) {
  // 2010.12 sorts before every 2011 text, and 2010 + 0.0001*12 = 2010.0012 is below every 2011
  // balance key, so only that period survives in each table.
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2010, 12, true));
  EXPECT_EQ(db_.ShownRows("SELECT DISTINCT FYearPeriod FROM StdCostBalance"), (Rows{{"2010.12"}}));
  EXPECT_EQ(db_.ShownRows("SELECT FYearPeriod FROM StdCost_StandardData"), (Rows{{"2010.12"}}));
  EXPECT_EQ(db_.ShownRows("SELECT FYearPeriod FROM StdCost_CustomExpStdData"), (Rows{{"2010.12"}}));
  EXPECT_EQ(db_.ProfilePeriod(), "2010.12");
}

TEST_F(SetCurrentPeriodTest, BatchesAreSentAsWritten) {
  // number is the balance limit as the call writes it: 2011 + 0.0001*3 gives 2011.0003, and 2011 +
  // 0.0001*10 gives 2011.001 with the trailing zero dropped.
  struct BatchCase {
    int32_t period;
    const char* number;
    const char* year_period;
  };
  // The balance number runs straight into the next statement: the lexer has to end
  // the number at the letter.
  for (const BatchCase& c :
       {BatchCase{3, "2011.0003", "2011.03"}, BatchCase{10, "2011.001", "2011.10"}}) {
    SCOPED_TRACE(c.year_period);
    // A new trace per case, so StartingWith sees only the batches of that one call.
    SqlTrace trace;
    EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, c.period, true));
    // The streamed message is evaluated only when the expectation fails, so front() is read only
    // on a non-empty list.
    EXPECT_TRUE(trace.Errors().empty()) << trace.Errors().front();
    // The profile update carries the period unpadded (p) while the bill deletes compare the padded
    // year-period (yp).
    const std::string p = std::to_string(c.period);
    const std::string yp = c.year_period;
    EXPECT_EQ(trace.StartingWith("UPDATE t_SystemProfile"),
              std::vector<std::string>{
                  "UPDATE t_SystemProfile SET FValue = '2011' WHERE FCategory = 'stdcost' AND FKey "
                  "= 'CurrentYear'  UPDATE t_SystemProfile SET FValue = '" +
                  p + "' WHERE FCategory = 'stdcost' AND FKey = 'CurrentPeriod'"});
    EXPECT_EQ(
        trace.StartingWith("DELETE FROM StdCostBalance"),
        std::vector<std::string>{
            std::string("DELETE FROM StdCostBalance WHERE FYear+0.0001*FPeriod > ") + c.number +
            "delete from StdCost_StandardDataEntry where FID in (select FID from "
            "StdCost_StandardData where FYearPeriod > '" +
            yp + "') \r\n delete from StdCost_StandardData where FYearPeriod > '" + yp +
            "' delete from StdCost_CustomExpStdDataEntry where FID in (select FID from "
            "StdCost_CustomExpStdData where FYearPeriod > '" +
            yp + "') \r\n delete from StdCost_CustomExpStdData where FYearPeriod > '" + yp + "' "});
  }
  // Period 3 left 2011.01 to 2011.03; period 10 came after it and deleted nothing more.
  EXPECT_EQ(db_.ShownRows("SELECT DISTINCT FYearPeriod FROM StdCostBalance ORDER BY FYearPeriod"),
            (Rows{{"2010.12"}, {"2011.01"}, {"2011.02"}, {"2011.03"}}));
}

TEST_F(SetCurrentPeriodTest, MissingProfileRowsStayMissing) {
  db_.RemoveProfile("StdCost", "CurrentYear");
  // With the CurrentYear row gone the call still succeeds; its UPDATE finds no row and nothing
  // adds one back.
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 7, false));
  EXPECT_EQ(db_.Count("t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear'"), 0);
  EXPECT_EQ(db_.Text("SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = "
                     "'CurrentPeriod'"),
            "7");
}

TEST_F(SetCurrentPeriodTest, PeriodsOutOfRangeAreWrittenUnchanged) {
  // No range check applies: 0 and 14 are stored as given.
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 0, false));
  EXPECT_EQ(db_.ProfilePeriod(), "2011.0");
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 14, false));
  EXPECT_EQ(db_.ProfilePeriod(), "2011.14");
}

TEST_F(SetCurrentPeriodTest, ErrorsCarryOnlyTheOperationsSource) {
  // No "ConnectString" in the context: the parser's error 5.
  rt::ComError e = RaisedBy([&] { periodic_.SetCurrentPeriod("DBMS Name=SQLite", 2011, 2, true); });
  // The number stays the parser's while the source names the operation instead.
  EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
  EXPECT_EQ(e.Source(), "CPeriodic.SetCurrentPeriod");
}

TEST_F(SetCurrentPeriodTest, AFailingDeleteUndoesTheWholeCall) {
  // The last statement of the second batch fails, after the profile and the other
  // tables were written: nothing of the call may stay.
  db_.ExecNative(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON StdCost_CustomExpStdData "
      "BEGIN SELECT RAISE(ABORT, 'custom-expense bills are locked'); END;",
      "CREATE FUNCTION refuse_delete() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
      "EXCEPTION 'custom-expense bills are locked'; END$$; CREATE TRIGGER refuse_delete BEFORE "
      "DELETE ON StdCost_CustomExpStdData FOR EACH ROW EXECUTE FUNCTION refuse_delete()");
  const std::string before = db_.Dump(kPeriodTables);
  rt::ComError e = RaisedBy([&] { periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 2, true); });
  EXPECT_EQ(e.Source(), "CPeriodic.SetCurrentPeriod");
  // The trigger's message has to reach the description, so the call's error keeps the engine's
  // text.
  EXPECT_NE(e.Description().find("locked"), std::string::npos) << e.Description();
  // An equal dump and period 2011.5 show the rollback also took back the profile update and the
  // deletes that ran before the refused one.
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
  EXPECT_EQ(db_.ProfilePeriod(), "2011.5");
}

// The last vote decides: each way out of the call ends with its own vote, whatever
// the caller voted before.
TEST_F(SetCurrentPeriodTest, VotesToCommitOnSuccessAndToAbortOnFailure) {
  // "ok" selects the real Dsn; the other context lacks ConnectString and makes the call fail.
  for (const char* dsn : {"ok", "DBMS Name=SQLite"}) {
    const bool fail = std::string(dsn) != "ok";
    SCOPED_TRACE(fail ? "failure" : "success");
    rt::host::Vote vote = rt::host::Vote::kNone;
    rt::host::RunTransactional([&] {
      // A Complete vote is cast before the call, so reading kAbort afterwards shows the failing
      // call overrode it.
      rt::host::SetComplete();
      try {
        periodic_.SetCurrentPeriod(fail ? dsn : db_.Dsn(), 2011, 2, true);
      } catch (const rt::ComError&) {
      }
      vote = rt::host::CurrentTransaction()->LastVote();
      // Aborting after the vote is read undoes the successful run's write, which the check on
      // 2011.5 after the loop relies on.
      rt::host::SetAbort();
      return 0;
    });
    EXPECT_EQ(vote, fail ? rt::host::Vote::kAbort : rt::host::Vote::kComplete);
  }
  EXPECT_EQ(db_.ProfilePeriod(), "2011.5");
}

}  // namespace
}  // namespace r7m::period::testing
