// The variance-settlement check against small account sets.
#include <gtest/gtest.h>

#include "runtime/host/transaction.h"
#include "src/period/c_periodic.h"
#include "tests/period/period_support.h"

namespace r7m::period::testing {
namespace {

// The Source of every error the check raises starts with this tag, CRLF included. The tests
// compare it as a prefix because the source caught inside the check comes after it.
constexpr char kTag[] = "R7MStdCostPublic.CMStdCostPublic.CheckIsEoPCostVarClosing\r\n";

// Each test starts from a fresh account set whose profile makes 2011.09 the current period, so
// only settlement rows with FYear 2011 and FPeriod 9 belong to it.
class CheckIsEoPCostVarClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.SetProfile("StdCost", "CurrentYear", "2011");
    db_.SetProfile("StdCost", "CurrentPeriod", "9");
  }
  // Inserts one settlement row numbered 'V1' into the named table at the given year and period.
  // The table name is pasted into the SQL text, so callers pass only the fixed table names used in
  // these tests.
  void AddSettlement(const char* table, int32_t year, int32_t period) {
    db_.Exec(std::string("INSERT INTO ") + table + " (FBillNo, FYear, FPeriod) VALUES ('V1', " +
             std::to_string(year) + ", " + std::to_string(period) + ")");
  }

  AccountSet db_;
  CPeriodic periodic_;
};

// One case per row. For example, strategy "0" with a row in StdCost_VarSettleMat at period 9 must
// answer true, while the same row at period 8 must answer false.
struct SettlementCase {
  const char* strategy;
  const char* table;  // where the settlement row goes; nullptr for none
  int32_t period;     // the row's period (the current one is 9)
  bool expected;
};

TEST_F(CheckIsEoPCostVarClosingTest, StrategyPicksTheSettlementTable) {
  // Only strategy 0 settles by material; every other value by production order.
  const SettlementCase cases[] = {
      {"0", "StdCost_VarSettleMat", 9, true},    {"0", "StdCost_VarSettleICMO", 9, false},
      {"0", "StdCost_VarSettleMat", 8, false},   {"0", nullptr, 9, false},
      {"1", "StdCost_VarSettleICMO", 9, true},   {"1", "StdCost_VarSettleMat", 9, false},
      {"2", "StdCost_VarSettleICMO", 9, true},   {"-1", "StdCost_VarSettleICMO", 9, true},
      {"1", "StdCost_VarSettleICMO", 10, false}, {"1", nullptr, 9, false},
  };
  // Each case resets both tables and the strategy first, so a row left by an earlier case cannot
  // make a later case look settled.
  for (const SettlementCase& c : cases) {
    SCOPED_TRACE(std::string("strategy ") + c.strategy + ", row in " +
                 (c.table ? c.table : "none") + " period " + std::to_string(c.period));
    // Both deletes go in one batch, so each case starts with at most the single row it adds.
    db_.Exec("DELETE FROM StdCost_VarSettleMat DELETE FROM StdCost_VarSettleICMO");
    db_.SetProfile("StdCost", "StdCostStrategy", c.strategy);
    if (c.table) AddSettlement(c.table, 2011, c.period);
    // Comparing the dump taken before with the one taken after shows the check only reads: it
    // changes no period table, whatever it answers.
    const std::string before = db_.Dump(kPeriodTables);
    EXPECT_EQ(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()), c.expected);
    EXPECT_EQ(db_.Dump(kPeriodTables), before);
  }
}

// Two matching rows still answer true, so the check asks whether a row exists, not whether exactly
// one does.
TEST_F(CheckIsEoPCostVarClosingTest, SeveralRowsCountAsSettled) {
  db_.SetProfile("StdCost", "StdCostStrategy", "0");
  AddSettlement("StdCost_VarSettleMat", 2011, 9);
  AddSettlement("StdCost_VarSettleMat", 2011, 9);
  EXPECT_TRUE(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()));
}

// The profile stores the period as "09", yet the query carries FPeriod = 9. The value is read as a
// number before it goes into the SQL, and each call sends exactly one select.
TEST_F(CheckIsEoPCostVarClosingTest, QueryNamesThePeriodWithoutLeadingZero) {
  db_.SetProfile("StdCost", "StdCostStrategy", "0");
  db_.SetProfile("StdCost", "CurrentPeriod", "09");
  AddSettlement("StdCost_VarSettleMat", 2011, 9);
  SqlTrace trace;
  EXPECT_TRUE(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()));
  EXPECT_EQ(trace.StartingWith(" select").size(), 1u);
  EXPECT_EQ(trace.StartingWith(" select").at(0),
            " select * from StdCost_VarSettleMat where FYear = 2011 and FPeriod = 9");

  // Strategy 3 sends the same call to the production-order table. No row was added there, so the
  // answer is false.
  db_.SetProfile("StdCost", "StdCostStrategy", "3");
  // A new trace, so index 0 is the select of this second call only.
  SqlTrace icmo;
  EXPECT_FALSE(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()));
  EXPECT_EQ(icmo.StartingWith(" select").at(0),
            " select * from StdCost_VarSettleICMO where FYear = 2011 and FPeriod = 9");
}

// A missing strategy, year or period row, or a period that is not a number, raises a type mismatch
// instead of answering false.
TEST_F(CheckIsEoPCostVarClosingTest, MissingOrBadProfileEntryIsATypeMismatch) {
  struct BadEntry {
    const char* key;
    const char* value;  // nullptr: the row is missing
  };
  const BadEntry cases[] = {{"StdCostStrategy", nullptr},
                            {"CurrentYear", nullptr},
                            {"CurrentPeriod", nullptr},
                            {"CurrentPeriod", "nine"}};
  for (const BadEntry& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.value ? std::string(" = ") + c.value : " missing"));
    // Each case gets its own account set, so a removed or spoiled profile row does not reach the
    // fixture's db_ or the next case.
    AccountSet db;
    db.SetProfile("StdCost", "CurrentYear", "2011");
    db.SetProfile("StdCost", "CurrentPeriod", "9");
    db.SetProfile("StdCost", "StdCostStrategy", "0");
    if (c.value) {
      db.SetProfile("StdCost", c.key, c.value);
    } else {
      db.RemoveProfile("StdCost", c.key);
    }
    // RaisedBy runs the call and hands back the error it raised.
    rt::ComError e = RaisedBy([&] { periodic_.CheckIsEoPCostVarClosing(db.Dsn()); });
    EXPECT_EQ(e.Number(), rt::kErrTypeMismatch);
    // rfind at position 0 succeeds only when Source begins with kTag.
    EXPECT_EQ(e.Source().rfind(kTag, 0), 0u) << e.Source();
    EXPECT_GT(e.Source().size(), std::string(kTag).size()) << "the caught source follows the tag";
  }
}

// A connection string the check cannot use raises invalid procedure call. The error is still
// tagged, and its help file and help context are cleared.
TEST_F(CheckIsEoPCostVarClosingTest, BadContextFailsWithTheTagAndNoHelp) {
  rt::ComError e = RaisedBy([&] { periodic_.CheckIsEoPCostVarClosing("DBMS Name=SQLite"); });
  EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
  EXPECT_EQ(e.Source().rfind(kTag, 0), 0u) << e.Source();
  EXPECT_EQ(e.HelpFile(), "");
  EXPECT_EQ(e.HelpContext(), 0);
}

// The answers follow db_, then other, then db_ again. Each call uses only the connection string it
// is given and keeps no account set from an earlier call.
TEST_F(CheckIsEoPCostVarClosingTest, ASecondCallWorksWithItsOwnContext) {
  db_.SetProfile("StdCost", "StdCostStrategy", "0");
  AddSettlement("StdCost_VarSettleMat", 2011, 9);
  AccountSet other;
  other.SetProfile("StdCost", "CurrentYear", "2011");
  other.SetProfile("StdCost", "CurrentPeriod", "9");
  other.SetProfile("StdCost", "StdCostStrategy", "0");
  EXPECT_TRUE(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()));
  EXPECT_FALSE(periodic_.CheckIsEoPCostVarClosing(other.Dsn()));
  EXPECT_TRUE(periodic_.CheckIsEoPCostVarClosing(db_.Dsn()));
}

// A read: it leaves the caller's vote as it was, on success and on failure.
TEST_F(CheckIsEoPCostVarClosingTest, CastsNoVote) {
  // "ok" selects a good run on db_; the other string makes the call fail.
  for (const char* dsn : {"ok", "DBMS Name=SQLite"}) {
    const bool fail = std::string(dsn) != "ok";
    // Whichever vote is cast before the call must still be the last vote after it, whether the
    // call succeeds or fails.
    for (rt::host::Vote before : {rt::host::Vote::kComplete, rt::host::Vote::kAbort}) {
      rt::host::Vote vote = rt::host::Vote::kNone;
      rt::host::RunTransactional([&] {
        rt::host::CurrentTransaction()->SetVote(before);
        try {
          periodic_.CheckIsEoPCostVarClosing(fail ? dsn : db_.Dsn());
        } catch (const rt::ComError&) {
        }
        vote = rt::host::CurrentTransaction()->LastVote();
        // The run then votes abort itself, so the test leaves no vote of its own behind.
        rt::host::SetAbort();
        return 0;
      });
      EXPECT_EQ(vote, before) << (fail ? "failure" : "success");
    }
  }
}

}  // namespace
}  // namespace r7m::period::testing
