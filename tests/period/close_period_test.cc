// Closing a period: copies of the standard-data bills, carried balances, the moved
// profile and the report clean-up, all in one transaction.
#include <gtest/gtest.h>

#include "runtime/host/transaction.h"
#include "runtime/lumo/lumo.h"
#include "src/period/c_periodic.h"
#include "tests/period/period_support.h"

namespace r7m::period::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// ClosePeriod's tag. An error caught inside the close gets this tag, then CRLF, then the source it
// came from.
constexpr char kTag[] = "R7MStdCostPublic.CPeriodic.ClosePeriod";
// The ProgIDs that StandIn replaces: the report component whose DeleteIcInvBelBelDiff does the
// clean-up, and the component whose GetNewBillID hands out bill numbers.
constexpr char kReportProgId[] = "R7MSTDCostRpt.CUpdateData";
constexpr char kBillCodeRuleProgId[] = "R7MBillCodeRule.clsBillCodeRule";

// Builds period text the way FYearPeriod stores it, with a zero before one-digit periods: (2011,
// 9) gives "2011.09" and (2011, 12) gives "2011.12".
std::string YearPeriod(int32_t year, int32_t period) {
  return std::to_string(year) + (period < 10 ? ".0" : ".") + std::to_string(period);
}

class ClosePeriodTest : public ::testing::Test {
 protected:
  // Sets the current year and period, and the GL period count that decides when a close rolls over
  // into the next year.
  void SetPeriod(int32_t year, int32_t period, int32_t period_count) {
    db_.SetProfile("StdCost", "CurrentYear", std::to_string(year));
    db_.SetProfile("StdCost", "CurrentPeriod", std::to_string(period));
    db_.SetProfile("GL", "PeriodCount", std::to_string(period_count));
  }

  // The closing period gets a standard-data bill with three entries (FID 5), a
  // custom-expense bill with two (FID 1), closing balances of types 3 and 4, rows
  // that must not be carried, and report cache rows; 2011.01 has some of each too.
  void AddClosingData(int32_t year, int32_t period) {
    // The closing period's text, used for the bills that must be copied.
    const std::string text = YearPeriod(year, period);
    // A bill in 2011.01, which is never a closing period in these cases, so it must not be copied.
    db_.AddStandardData(3, "2011.01", "OLD-EARLY", "early", {{1, 10, 1, "early"}});
    // The name and notes contain apostrophes and non-ASCII text, and one note is null. All three
    // must reach the copies unchanged.
    db_.AddStandardData(5, text, "OLD-5", "O'Brien's standard",
                        {{1, 11, 1.5, "plain"},
                         {2, 12, 2.25, "it's 'quoted' 说明"},
                         {3, 13, 3, rt::Variant::Null()}});
    db_.AddCustomExpData(1, year, period, "OLDC-1", "expense",
                         {{1, 21, 31, 41, 4.5, "note", "model A"},
                          {2, 22, 32, 42, 5, rt::Variant::Null(), rt::Variant::Null()}});
    // Type 3 and type 4 closing rows are the only balances carried. Their quantities and balances
    // become the new period's opening values.
    db_.AddBalance(year, period, 3, 11, 10, 1, 100.25);
    db_.AddBalance(year, period, 3, 12, 20, 2, 200.5);
    db_.AddBalance(year, period, 4, 13, 30, 3, 300.75);
    db_.AddBalance(year, period, 1, 14, 99, 99, 99);  // an opening row: not carried
    db_.AddBalance(year, period, 5, 15, 99, 99, 99);  // another type: not carried
    db_.AddBalance(2011, 1, 3, 16, 99, 99, 99);       // another period: not carried
    // Adds one report cache row for the closing period and one for 2011.01, so the clean-up can be
    // seen to remove only the first.
    for (const auto& [y, p] : {std::pair{year, period}, std::pair{2011, 1}}) {
      db_.Exec("INSERT INTO StdCost_RptInvBalDiff (FYear, FPeriod, FItemID) VALUES (" +
               std::to_string(y) + ", " + std::to_string(p) + ", 1)");
    }
  }

  // Reads a period's type 1 and type 2 opening rows as text, ordered by type and cost centre so
  // the comparisons are stable.
  Rows OpeningRows(int32_t year, int32_t period) const {
    return db_.ShownRows(
        "SELECT FYearPeriod, FYear, FPeriod, FTypeID, FICMOInterID, FCostObjID, FCostCenterID, "
        "FCostItemID, FIsOut, FQty, FBegNotStockQty, FBegBal FROM StdCostBalance WHERE FYear = " +
        std::to_string(year) + " AND FPeriod = " + std::to_string(period) +
        " AND FTypeID IN (1, 2) ORDER BY FTypeID, FCostCenterID");
  }

  AccountSet db_;
  CPeriodic periodic_;
};

// The closing year, period and period count, and the year and period the close must move to.
struct MoveCase {
  int32_t year, period, period_count;
  int32_t new_year, new_period;
};

class ClosePeriodMoveTest : public ClosePeriodTest,
                            public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ClosePeriodMoveTest, CopiesCarriesAndMovesIntoTheNextPeriod) {
  const MoveCase c = GetParam();
  const std::string old_text = YearPeriod(c.year, c.period);
  const std::string text = YearPeriod(c.new_year, c.new_period);
  const std::string ny = std::to_string(c.new_year);
  const std::string np = std::to_string(c.new_period);
  SetPeriod(c.year, c.period, c.period_count);
  AddClosingData(c.year, c.period);
  const Rows old_bills = db_.ShownRows("SELECT * FROM StdCost_StandardData ORDER BY FID");

  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));

  // ProfilePeriod has no padding ("2011.10"), unlike the padded FYearPeriod text.
  EXPECT_EQ(db_.ProfilePeriod(), ny + "." + np);
  // One bill per entry row, numbered on from the largest FID, each with a new number.
  EXPECT_EQ(
      db_.ShownRows("SELECT FID, FClassTypeID, FBillNo, FStandardID, FStandardNum, FStandardName, "
               "FYearPeriod, FUser, FISImport FROM StdCost_StandardData WHERE FYearPeriod = '" +
               text + "' ORDER BY FID"),
      (Rows{{"6", "1010200", "BZSJ000001", "105", "STD5", "O'Brien's standard", text, "16394", "0"},
            {"7", "1010200", "BZSJ000002", "105", "STD5", "O'Brien's standard", text, "16394", "0"},
            {"8", "1010200", "BZSJ000003", "105", "STD5", "O'Brien's standard", text, "16394",
             "0"}}));
  EXPECT_EQ(
      db_.ShownRows("SELECT E.FIndex, E.FCostCenterID, E.FQty, E.FNote FROM StdCost_StandardDataEntry E "
               "INNER JOIN StdCost_StandardData M ON M.FID = E.FID WHERE M.FYearPeriod = '" +
               text + "' ORDER BY E.FIndex"),
      (Rows{{"1", "11", "1.5", "plain"},
            {"2", "12", "2.25", "it's 'quoted' 说明"},
            {"3", "13", "3", "<null>"}}));
  // Three distinct FIDs over three entry rows mean each copy holds exactly one entry.
  EXPECT_EQ(db_.Text("SELECT COUNT(DISTINCT FID) FROM StdCost_StandardDataEntry WHERE FID >= 6"),
            "3");
  EXPECT_EQ(db_.Count("StdCost_StandardDataEntry WHERE FID >= 6"), 3);

  // The custom-expense copies carry the new year and period both as numbers and as text. FIDs
  // follow on from the only existing bill, FID 1.
  EXPECT_EQ(
      db_.ShownRows(
          "SELECT FID, FClassTypeID, FBillNO, FStandardID, FStandardCode, FStandardName, FYear, "
          "FPeriod, FYearPeriod, FUserID, FIsImport FROM StdCost_CustomExpStdData WHERE "
          "FYearPeriod "
          "= '" +
          text + "' ORDER BY FID"),
      (Rows{{"2", "1010205", "ZDYF000001", "201", "CE1", "expense", ny, np, text, "16394", "0"},
            {"3", "1010205", "ZDYF000002", "201", "CE1", "expense", ny, np, text, "16394", "0"}}));
  EXPECT_EQ(
      db_.ShownRows(
          "SELECT E.FIndex, E.FCostObjectID, E.FCostCenterID, E.FOperationID, E.FQty, E.FNote, "
          "E.FModel FROM StdCost_CustomExpStdDataEntry E INNER JOIN StdCost_CustomExpStdData M "
          "ON M.FID = E.FID WHERE M.FYearPeriod = '" +
          text + "' ORDER BY E.FIndex"),
      (Rows{{"1", "21", "31", "41", "4.5", "note", "model A"},
            {"2", "22", "32", "42", "5", "<null>", "<null>"}}));

  // The closing period's own bills are left as they were.
  EXPECT_EQ(db_.ShownRows("SELECT * FROM StdCost_StandardData WHERE FID < 6 ORDER BY FID"), old_bills);
  // The closing period's one custom-expense bill is still there after the close.
  EXPECT_EQ(db_.Count("StdCost_CustomExpStdData WHERE FYearPeriod = '" + old_text + "'"), 1);

  // Types 3 and 4 open the new period as types 1 and 2.
  EXPECT_EQ(OpeningRows(c.new_year, c.new_period),
            (Rows{{text, ny, np, "1", "7", "8", "11", "9", "1", "10", "1", "100.25"},
                  {text, ny, np, "1", "7", "8", "12", "9", "1", "20", "2", "200.5"},
                  {text, ny, np, "2", "7", "8", "13", "9", "1", "30", "3", "300.75"}}));
  // Nine rows: the six balances added before the close plus the three new opening rows.
  EXPECT_EQ(db_.Count("StdCostBalance"), 9);

  // The report clean-up emptied the cache of the closed period and kept earlier ones.
  EXPECT_EQ(db_.ShownRows("SELECT FYear, FPeriod FROM StdCost_RptInvBalDiff"), (Rows{{"2011", "1"}}));
}

// The cases are an ordinary step, the step into the last period, a year end, and a period past the
// count (13 of 12), which rolls over into 2012.1 like period 12 does.
INSTANTIATE_TEST_SUITE_P(Periods, ClosePeriodMoveTest,
                         ::testing::Values(MoveCase{2011, 9, 12, 2011, 10},
                                           MoveCase{2011, 11, 12, 2011, 12},
                                           MoveCase{2011, 12, 12, 2012, 1},
                                           MoveCase{2011, 13, 12, 2012, 1}));

// Checks the statement text the close sends, byte for byte, including spacing and CRLF.
TEST_F(ClosePeriodTest, StatementsAreSentAsWritten) {
  SetPeriod(2011, 9, 12);
  db_.AddStandardData(5, "2011.09", "OLD-5", "Name", {{1, 11, 2.5, "note"}});
  db_.AddCustomExpData(1, 2011, 9, "OLDC-1", "Exp", {{4, 21, 31, 41, 0.125, "n", "m"}});
  SqlTrace trace;
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  // The database reported no error for any statement.
  EXPECT_TRUE(trace.Errors().empty()) << trace.Errors().front();

  // One max-FID query per bill table. isnull makes an empty table report 1.
  EXPECT_EQ(trace.StartingWith(" select isnull"),
            (std::vector<std::string>{
                " select isnull(max(FID),1) MaxID from StdCost_StandardData ",
                " select isnull(max(FID),1) MaxID from StdCost_CustomExpStdData "}));
  EXPECT_EQ(
      trace.StartingWith("select M.*"),
      (std::vector<std::string>{
          "select M.*,E.FIndex,FCostCenterID,FQty,FNote from StdCost_StandardData M  inner join "
          "StdCost_StandardDataEntry E on E.FID = M.FID  where M.FYearPeriod = '2011.09'",
          "select M.*,E.FIndex,FCostObjectID,FCostCenterID,FOperationID,FQty,FNote,E.FModel  from "
          "StdCost_CustomExpStdData M  inner join StdCost_CustomExpStdDataEntry E on E.FID = M.FID "
          " "
          "where M.FYearPeriod = '2011.09'"}));
  // Each copied bill and its entry go in one batch. The standard bill gets FID 6, one past FID 5.
  // The custom entry keeps its source FIndex of 4.
  EXPECT_EQ(
      trace.StartingWith(" insert into"),
      (std::vector<std::string>{
          " insert into StdCost_StandardData(FID,FClassTypeID,FBillNo,FStandardID,FStandardNum, "
          "FStandardName,FYearPeriod,FUser,FISImport)values(6,1010200,'BZSJ000001',105,'STD5','"
          "Name',"
          "'2011.10',16394,0) insert into "
          "StdCost_StandardDataEntry(FID,FIndex,FCostCenterID,FQty,FNote)"
          "values(6,1,11,2.5,'note')",
          " insert into "
          "StdCost_CustomExpStdData(FID,FClassTypeID,FBillNO,FStandardID,FStandardCode, "
          "FStandardName,FYear,FPeriod,FYearPeriod,FUserID,FIsImport)values(2,1010205,'ZDYF000001',"
          "201,"
          "'CE1','Exp',2011,10,'2011.10',16394,0) insert into "
          "StdCost_CustomExpStdDataEntry(FID,FIndex,"
          "FCostObjectID,FCostCenterID,FOperationID,FQty,FNote,FModel)values(2,4,21,31,41,0.125,'n'"
          ",'m')"}));
  // The column list appears twice in the balance batch, once for each type carried.
  const std::string columns =
      "Insert Into StdCostBalance(FYearPeriod,FYear,FPeriod,FICMOInterID,FCostCenterID,\r\n"
      "FCostItemID,FQty,FBegNotStockQty,FBegBal,FTypeID,FCostObjID,FIsOut)\r\n";
  // One batch first deletes the type 1 and 2 rows of 2011.10. It then inserts type 3 as type 1 and
  // type 4 as type 2, filling FQty from FOnlnQty, FBegNotStockQty from FNotStockQty and FBegBal
  // from FEndBal.
  EXPECT_EQ(trace.StartingWith(" DELETE FROM StdCostBalance"),
            std::vector<std::string>{" DELETE FROM StdCostBalance WHERE FYear= 2011\r\n"
                                     " AND FPeriod= 10 and FTypeID in (1,2) \r\n" +
                                     columns +
                                     " SELECT '2011.10',2011\r\n"
                                     ",10,FICMOInterID,FCostCenterID,FCostItemID,FOnlnQty,"
                                     "FNotStockQty,FEndBal,1,FCostObjID,FIsOut\r\n"
                                     " FROM StdCostBalance\r\n"
                                     " WHERE FYear=2011\r\n"
                                     " and FPeriod=9\r\n"
                                     " AND FTypeID=3 \r\n" +
                                     columns +
                                     " SELECT '2011.10',2011\r\n"
                                     ",10,FICMOInterID,FCostCenterID,FCostItemID,FOnlnQty,"
                                     "FNotStockQty,FEndBal,2,FCostObjID,FIsOut\r\n"
                                     " FROM StdCostBalance\r\n"
                                     " WHERE FYear=2011\r\n"
                                     " and FPeriod=9\r\n"
                                     " AND FTypeID=4 \r\n"});
  // The profile is moved by one update that starts with the year.
  EXPECT_EQ(trace.StartingWith("UPDATE t_SystemProfile SET FValue = '2011'").size(), 1u);
  // An ordinary close sends no delete keyed on an FYear+ expression.
  EXPECT_TRUE(trace.StartingWith("DELETE FROM StdCostBalance WHERE FYear+").empty());
}

TEST_F(ClosePeriodTest, BillNumbersComeFromTheComponentAsTheyAre) {
  SetPeriod(2011, 9, 12);
  db_.AddStandardData(5, "2011.09", "OLD-5", "Name", {{1, 11, 1, "a"}, {2, 12, 2, "b"}});
  db_.AddCustomExpData(1, 2011, 9, "OLDC-1", "Exp", {{1, 21, 31, 41, 1, "n", "m"}});
  struct Call {
    std::string connect;
    int32_t bill_type;
    bool dated;
    bool take;
  };
  std::vector<Call> calls;
  int created = 0;
  // StandIn makes the close get this component instead of the real one; `created` counts how many
  // times it was made.
  StandIn stand_in(kBillCodeRuleProgId, [&] {
    ++created;
    return MakeComponent("clsBillCodeRule", "GetNewBillID", [&](std::span<rt::Variant> a) {
      auto request = std::dynamic_pointer_cast<rt::lumo::Dictionary>(a[1].ToObject());
      calls.push_back({a[0].ToString(), request->Value("FBillType").ToLong(),
                       request->Value("FDate").IsDate(), a[2].ToBool()});
      // Returns "N'1", "N'2" and so on. The apostrophe must reach the stored bill number
      // unchanged.
      return rt::Variant("N'" + std::to_string(calls.size()));
    });
  });
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));

  // One component is made for each bill kind.
  EXPECT_EQ(created, 2);
  ASSERT_EQ(calls.size(), 3u);
  // The component is handed the DSN cut just after the first "};", with Language=chs appended.
  const std::string connect = db_.Dsn().substr(0, db_.Dsn().find("};") + 2) + "Language=chs";
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].connect, connect);
    // The first two calls number the two standard-data entries; the third numbers the
    // custom-expense entry.
    EXPECT_EQ(calls[i].bill_type, i < 2 ? 1010200 : 1010205);
    EXPECT_TRUE(calls[i].dated);
    EXPECT_TRUE(calls[i].take);
  }
  EXPECT_EQ(
      db_.ShownRows(
          "SELECT FBillNo FROM StdCost_StandardData WHERE FYearPeriod = '2011.10' ORDER BY FID"),
      (Rows{{"N'1"}, {"N'2"}}));
  EXPECT_EQ(db_.ShownRows("SELECT FBillNO FROM StdCost_CustomExpStdData WHERE FYearPeriod = '2011.10'"),
            (Rows{{"N'3"}}));
}

// The only bill is dated 2011.08, not the closing 2011.09. Both components are still made, but no
// number is asked for and nothing is inserted, yet the profile still moves to 2011.10.
TEST_F(ClosePeriodTest, AnEmptyPeriodAsksForNoNumbersAndInsertsNothing) {
  SetPeriod(2011, 9, 12);
  db_.AddStandardData(5, "2011.08", "OLD-5", "Name", {{1, 11, 1, "a"}});
  int created = 0;
  int asked = 0;
  StandIn stand_in(kBillCodeRuleProgId, [&] {
    ++created;
    return MakeComponent("clsBillCodeRule", "GetNewBillID", [&](std::span<rt::Variant>) {
      ++asked;
      return rt::Variant("X");
    });
  });
  SqlTrace trace;
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  EXPECT_EQ(created, 2);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(trace.StartingWith(" insert").empty());
  EXPECT_EQ(db_.Count("StdCost_StandardData"), 1);
  EXPECT_EQ(db_.ProfilePeriod(), "2011.10");
}

TEST_F(ClosePeriodTest, ReportCleanUpComesLastInsideTheClose) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  struct Seen {
    std::string dsn;
    std::string profile;
    int32_t copies = -1;
    int32_t opening_rows = -1;
    bool in_transaction = false;
  } seen;
  StandIn stand_in(kReportProgId, [&] {
    return MakeComponent("CUpdateData", "DeleteIcInvBelBelDiff", [&](std::span<rt::Variant> a) {
      seen.dsn = a[0].ToString();
      seen.profile = db_.ProfilePeriod();
      seen.copies = db_.Count("StdCost_StandardData WHERE FYearPeriod = '2011.10'");
      seen.opening_rows = db_.Count("StdCostBalance WHERE FYearPeriod = '2011.10'");
      seen.in_transaction = rt::host::CurrentTransaction() != nullptr;
      return rt::Variant();
    });
  });
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  // The clean-up gets the close's own DSN, unchanged.
  EXPECT_EQ(seen.dsn, db_.Dsn());
  // By then the profile has moved and the three copies and three opening rows are written, all
  // inside the open transaction.
  EXPECT_EQ(seen.profile, "2011.10");
  EXPECT_EQ(seen.copies, 3);
  EXPECT_EQ(seen.opening_rows, 3);
  EXPECT_TRUE(seen.in_transaction);
}

// A second close of the same period deletes 2011.10's type 1 and 2 rows before inserting them
// again. The openings therefore show the changed 111 and are not doubled.
TEST_F(ClosePeriodTest, ClosingAPeriodAgainReplacesItsOpeningRows) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  // Reopen 2011.09 without deleting later data, change a closing figure, close again.
  EXPECT_TRUE(periodic_.SetCurrentPeriod(db_.Dsn(), 2011, 9, false));
  db_.Exec(
      "UPDATE StdCostBalance SET FEndBal = 111 WHERE FYear = 2011 AND FPeriod = 9 AND "
      "FTypeID = 3 AND FCostCenterID = 11");
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));

  EXPECT_EQ(OpeningRows(2011, 10),
            (Rows{{"2011.10", "2011", "10", "1", "7", "8", "11", "9", "1", "10", "1", "111"},
                  {"2011.10", "2011", "10", "1", "7", "8", "12", "9", "1", "20", "2", "200.5"},
                  {"2011.10", "2011", "10", "2", "7", "8", "13", "9", "1", "30", "3", "300.75"}}));
  // The bills are copied again, with new identifiers and numbers; the first copies stay.
  EXPECT_EQ(db_.ShownRows("SELECT FID, FBillNo FROM StdCost_StandardData WHERE FYearPeriod = '2011.10' "
                     "ORDER BY FID"),
            (Rows{{"6", "BZSJ000001"},
                  {"7", "BZSJ000002"},
                  {"8", "BZSJ000003"},
                  {"9", "BZSJ000004"},
                  {"10", "BZSJ000005"},
                  {"11", "BZSJ000006"}}));
  EXPECT_EQ(db_.ProfilePeriod(), "2011.10");
}

// The clean-up throws. The close keeps the error's number and description, puts its own tag before
// the source, clears the help file and context, and rolls everything back.
TEST_F(ClosePeriodTest, AFailingReportCleanUpUndoesTheWholeClose) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  const std::string before = db_.Dump(kPeriodTables);
  bool called = false;
  StandIn stand_in(kReportProgId, [&] {
    return MakeComponent("CUpdateData", "DeleteIcInvBelBelDiff",
                         [&](std::span<rt::Variant>) -> rt::Variant {
                           called = true;
                           throw rt::ComError(4242, "R7MSTDCostRpt.CUpdateData",
                                              "the report cache is locked", "rpt.hlp", 7);
                         });
  });
  rt::ComError e = RaisedBy([&] { periodic_.ClosePeriod(db_.Dsn()); });
  EXPECT_TRUE(called);
  EXPECT_EQ(e.Number(), 4242);
  EXPECT_EQ(e.Description(), "the report cache is locked");
  EXPECT_EQ(e.Source(), std::string(kTag) + "\r\nR7MSTDCostRpt.CUpdateData");
  EXPECT_EQ(e.HelpFile(), "");
  EXPECT_EQ(e.HelpContext(), 0);
  // Copies, balances, the profile and the bill-number counters are all as they were.
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
  // No transaction is left open after the failure.
  EXPECT_EQ(rt::host::CurrentTransaction(), nullptr);
}

TEST_F(ClosePeriodTest, AFailingProfileUpdateArrivesThroughSetCurrentPeriod) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  // The first text is the SQLite trigger and the second the PostgreSQL one; ExecNative runs
  // whichever matches the account set.
  db_.ExecNative(
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON t_SystemProfile "
      "BEGIN SELECT RAISE(ABORT, 'the profile is locked'); END;",
      "CREATE FUNCTION refuse_update() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
      "EXCEPTION 'the profile is locked'; END$$; CREATE TRIGGER refuse_update BEFORE UPDATE ON "
      "t_SystemProfile FOR EACH ROW EXECUTE FUNCTION refuse_update()");
  const std::string before = db_.Dump(kPeriodTables);
  rt::ComError e = RaisedBy([&] { periodic_.ClosePeriod(db_.Dsn()); });
  // The source shows the failure came from the profile update that SetCurrentPeriod makes inside
  // the close.
  EXPECT_EQ(e.Source(), std::string(kTag) + "\r\nCPeriodic.SetCurrentPeriod");
  EXPECT_NE(e.Description().find("locked"), std::string::npos) << e.Description();
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
}

// Without GL PeriodCount the close raises a type mismatch and writes nothing.
TEST_F(ClosePeriodTest, AMissingPeriodCountFailsBeforeAnythingIsWritten) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  db_.RemoveProfile("GL", "PeriodCount");
  const std::string before = db_.Dump(kPeriodTables);
  rt::ComError e = RaisedBy([&] { periodic_.ClosePeriod(db_.Dsn()); });
  EXPECT_EQ(e.Number(), rt::kErrTypeMismatch);
  EXPECT_EQ(e.Source().rfind(std::string(kTag) + "\r\n", 0), 0u) << e.Source();
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
}

// At a year end, stale 2012.01 openings are replaced and 2011.01 openings stay. The delete is
// limited to the new year and period.
TEST_F(ClosePeriodTest, AYearEndReplacesTheNewYearsOpeningRowsAndKeepsTheClosingYears) {
  SetPeriod(2011, 12, 12);
  AddClosingData(2011, 12);
  db_.AddBalance(2012, 1, 1, 30, 5, 5, 5);  // stale opening rows of the new period
  db_.AddBalance(2012, 1, 2, 31, 5, 5, 5);
  db_.AddBalance(2011, 1, 1, 32, 7, 7, 7);  // the closing year's period 1: kept
  db_.AddBalance(2011, 1, 2, 33, 7, 7, 7);
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  EXPECT_EQ(OpeningRows(2012, 1),
            (Rows{{"2012.01", "2012", "1", "1", "7", "8", "11", "9", "1", "10", "1", "100.25"},
                  {"2012.01", "2012", "1", "1", "7", "8", "12", "9", "1", "20", "2", "200.5"},
                  {"2012.01", "2012", "1", "2", "7", "8", "13", "9", "1", "30", "3", "300.75"}}));
  EXPECT_EQ(db_.ShownRows("SELECT FTypeID, FCostCenterID FROM StdCostBalance WHERE FYear = 2011 AND "
                     "FPeriod = 1 AND FTypeID IN (1, 2) ORDER BY FTypeID"),
            (Rows{{"1", "32"}, {"2", "33"}}));
}

TEST_F(ClosePeriodTest, EachBillNumberCallGetsTheRequestThePreviousCallLeft) {
  SetPeriod(2011, 9, 12);
  db_.AddStandardData(5, "2011.09", "OLD-5", "Name", {{1, 11, 1, "a"}, {2, 12, 2, "b"}});
  db_.AddCustomExpData(1, 2011, 9, "OLDC-1", "Exp", {{1, 21, 31, 41, 1, "n", "m"}});
  // The first call finds no marker. The second finds the request the first call left. The
  // custom-expense call starts from a fresh request.
  std::vector<std::string> handed;  // the marker each call found in its request
  StandIn stand_in(kBillCodeRuleProgId, [&] {
    return MakeComponent("clsBillCodeRule", "GetNewBillID", [&](std::span<rt::Variant> a) {
      auto request = std::dynamic_pointer_cast<rt::lumo::Dictionary>(a[1].ToObject());
      handed.push_back(request->Value("Marker", rt::Variant("")).ToString());
      // The component leaves a request of its own in the by-reference argument.
      auto next = std::make_shared<rt::lumo::Dictionary>();
      next->SetValue("FBillType", request->Value("FBillType"));
      next->SetValue("FDate", request->Value("FDate"));
      next->SetValue("Marker", rt::Variant("left by call " + std::to_string(handed.size())));
      // The request is replaced through the argument, which GetNewBillID receives by reference.
      a[1] = rt::Variant(rt::ObjectPtr(next));
      return rt::Variant("B" + std::to_string(handed.size()));
    });
  });
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  // The custom-expense pair starts from a request of its own.
  EXPECT_EQ(handed, (std::vector<std::string>{"", "left by call 1", ""}));
}

// A value that another client stored in a column of another kind (SQLite keeps a
// text or a blob in a numeric column when the column's checks are off, or in an account
// set made before them) is never written into the copies' SQL.
struct StoredValueCase {
  const char* table;
  const char* column;
  const char* native_value;  // SQLite literal
  const char* where;
  const char* payload;  // what must not reach SQL
};

class ClosePeriodStoredValueTest : public ClosePeriodTest,
                                   public ::testing::WithParamInterface<StoredValueCase> {};

// Only SQLite keeps a value whose kind differs from its column's, so other databases skip this
// test.
TEST_P(ClosePeriodStoredValueTest, AValueNotOfItsColumnsKindStopsTheClose) {
  const StoredValueCase c = GetParam();
  if (std::string(db_.DbmsName()) != "SQLite") GTEST_SKIP() << "columns keep their kind";
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  // Turns off SQLite's check constraints for this update, so the cell can hold text or a blob
  // where another kind is declared.
  db_.ExecNative(std::string("PRAGMA ignore_check_constraints = ON; UPDATE ") + c.table + " SET " + c.column + " = " + c.native_value +
                     " WHERE " + c.where,
                 "");
  const std::string before = db_.Dump(kPeriodTables);
  SqlTrace trace;
  rt::ComError e = RaisedBy([&] { periodic_.ClosePeriod(db_.Dsn()); });
  EXPECT_EQ(e.Number(), rt::kErrTypeMismatch);
  EXPECT_EQ(e.Source().rfind(std::string(kTag) + "\r\n", 0), 0u) << e.Source();
  // The description names the offending table.column.
  EXPECT_NE(e.Description().find(std::string(c.table) + "." + c.column), std::string::npos)
      << e.Description();
  // The standard-data pair may have gone before the custom-expense pair failed; the
  // stored value itself never reaches SQL.
  for (const std::string& batch : trace.StartingWith(" insert"))
    EXPECT_EQ(batch.find(c.payload), std::string::npos) << batch;
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
  // The profile keeps its unpadded "2011.9".
  EXPECT_EQ(db_.ProfilePeriod(), "2011.9");
}

// The cases cover a blob and a text in the numeric FQty, a text in FUser, quoted text in
// FOperationID, and a blob in the text column FStandardName. Each payload is the fragment that
// must not appear in any insert.
INSTANTIATE_TEST_SUITE_P(
    Columns, ClosePeriodStoredValueTest,
    ::testing::Values(StoredValueCase{"StdCost_StandardDataEntry", "FQty",
                                      "CAST('0,NULL) DELETE FROM t_SystemProfile --' AS BLOB)",
                                      "FIndex = 2", "DELETE FROM t_SystemProfile"},
                      StoredValueCase{"StdCost_StandardDataEntry", "FQty",
                                      "'0,NULL) DELETE FROM t_SystemProfile --'", "FIndex = 2",
                                      "DELETE FROM t_SystemProfile"},
                      StoredValueCase{"StdCost_StandardData", "FUser",
                                      "'1) DELETE FROM t_SystemProfile --'", "FID = 5",
                                      "DELETE FROM t_SystemProfile"},
                      StoredValueCase{"StdCost_CustomExpStdDataEntry", "FOperationID",
                                      "'41'' OR 1=1'", "FIndex = 1", "OR 1=1"},
                      StoredValueCase{"StdCost_CustomExpStdData", "FStandardName",
                                      "CAST('name'')--' AS BLOB)", "FID = 1", "name'"}));

// Long arithmetic past its range stops the close before anything is written.
struct OverflowCase {
  const char* name;
  int32_t year, period;
  int32_t bill_fid;  // the closing period's standard-data bill
};

class ClosePeriodOverflowTest : public ClosePeriodTest,
                                public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(ClosePeriodOverflowTest, RaisesOverflowAndWritesNothing) {
  const OverflowCase c = GetParam();
  SetPeriod(c.year, c.period, 12);
  db_.AddStandardData(c.bill_fid, YearPeriod(c.year, c.period), "OLD", "Name", {{1, 11, 1, "a"}});
  const std::string before = db_.Dump(kPeriodTables);
  rt::ComError e = RaisedBy([&] { periodic_.ClosePeriod(db_.Dsn()); });
  EXPECT_EQ(e.Number(), rt::kErrOverflow) << e.Description();
  EXPECT_EQ(e.Source().rfind(std::string(kTag) + "\r\n", 0), 0u) << e.Source();
  EXPECT_EQ(db_.Dump(kPeriodTables), before);
}

// The bill already sits at the largest 32-bit FID, the year is the largest value at a year end, or
// the period itself is the largest value.
INSTANTIATE_TEST_SUITE_P(Cases, ClosePeriodOverflowTest,
                         ::testing::Values(OverflowCase{"BillAtTheLastId", 2011, 9, 2147483647},
                                           OverflowCase{"LastYear", 2147483647, 12, 5},
                                           OverflowCase{"LastPeriod", 2011, 2147483647, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2147483646 + 1 still fits in 32 bits, so the copy takes FID 2147483647.
TEST_F(ClosePeriodTest, ABillJustBelowTheLastIdIsCopiedToTheLastId) {
  SetPeriod(2011, 9, 12);
  db_.AddStandardData(2147483646, "2011.09", "OLD", "Name", {{1, 11, 1, "a"}});
  EXPECT_TRUE(periodic_.ClosePeriod(db_.Dsn()));
  EXPECT_EQ(db_.ShownRows("SELECT FID FROM StdCost_StandardData WHERE FYearPeriod = '2011.10'"),
            (Rows{{"2147483647"}}));
}

// The close votes: the last vote decides, so each path must end with its own.
TEST_F(ClosePeriodTest, VotesToCommitOnSuccessAndToAbortOnFailure) {
  SetPeriod(2011, 9, 12);
  AddClosingData(2011, 9);
  // Each pass starts with a complete vote. The failing pass must end with abort, and the
  // successful pass with complete.
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failure" : "success");
    if (fail) db_.RemoveProfile("GL", "PeriodCount");
    rt::host::Vote vote = rt::host::Vote::kNone;
    rt::host::RunTransactional([&] {
      rt::host::SetComplete();  // an earlier vote of the caller's
      try {
        periodic_.ClosePeriod(db_.Dsn());
      } catch (const rt::ComError&) {
      }
      vote = rt::host::CurrentTransaction()->LastVote();
      rt::host::SetAbort();
      return 0;
    });
    EXPECT_EQ(vote, fail ? rt::host::Vote::kAbort : rt::host::Vote::kComplete);
    // Puts back the period count removed for the failing pass, so the next pass can succeed.
    if (fail) SetPeriod(2011, 9, 12);
  }
}

}  // namespace
}  // namespace r7m::period::testing
