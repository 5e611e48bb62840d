/*
 * Exercises the recordset, command and parameter objects against a fresh SQLite file per test. The
 * fixture creates t_Item with two rows, and each test drives a Connection, Recordset or Command
 * and checks counts, typed field values, cursor position and error numbers. The cases are: rows
 * read on the client side, empty and statement-only results, a rerun statement after the table
 * changed, a recordset detached from its connection or opened from a connection string, positional
 * markers, stored-procedure return and output parameters, date binding, and late-bound access
 * through Call, Get and Invoke.
 */
#include <gtest/gtest.h>

#include "runtime/data/ado.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::ProcedureCommand;
using testing_support::TempDatabase;

class RecordsetTest : public ::testing::Test {
 protected:
  // Every test starts from the same two rows: FItemID 1 'Bolt' at 2.5 and FItemID 2 'Nut' at 10,
  // both with a null FDate. Tests that count rows or read by position depend on this content and
  // order.
  void SetUp() override {
    conn_ = db_.Open();
    conn_->Execute(
        "CREATE TABLE t_Item (FItemID INT NOT NULL, FName NVARCHAR(50), FPrice DECIMAL(23,10), "
        "FDate DATETIME)");
    conn_->Execute("INSERT INTO t_Item (FItemID, FName, FPrice) VALUES (1, 'Bolt', 2.5)");
    conn_->Execute("INSERT INTO t_Item (FItemID, FName, FPrice) VALUES (2, 'Nut', 10)");
  }
  TempDatabase db_;
  std::shared_ptr<Connection> conn_;
};

TEST_F(RecordsetTest, ClientSideRowsHaveAnExactCountAndTypedValues) {
  auto rs = conn_->Execute("SELECT FItemID, FName, FPrice FROM t_Item ORDER BY FItemID");
  ASSERT_EQ(rs->State(), kStateOpen);
  // The count is expected to be exact, 2, before the cursor has moved past any row.
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_FALSE(rs->IsEOF());
  // Field lookup by name ignores case, so 'fitemid' finds FItemID, and an INT column comes back as
  // a long.
  EXPECT_EQ(rs->FieldValue(Variant("fitemid")).Type(), VarType::kLong);
  EXPECT_EQ(rs->FieldValue(Variant(1)).ToString(), "Bolt");
  // DECIMAL(23,10) values come back as decimals, and ToString drops trailing zeros: 2.5 prints as
  // '2.5' and 10 prints as '10'.
  EXPECT_EQ(rs->FieldValue(Variant("FPrice")).Type(), VarType::kDecimal);
  EXPECT_EQ(rs->FieldValue(Variant("FPrice")).ToString(), "2.5");
  rs->MoveNext();
  EXPECT_EQ(rs->FieldValue(Variant("FPrice")).ToString(), "10");
  rs->MoveNext();
  // After two MoveNext calls on two rows the cursor is at EOF, so the next field read must throw.
  EXPECT_TRUE(rs->IsEOF());
  try {
    rs->FieldValue(Variant("FName"));
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 3021);
  }
  // An unknown field name throws with a different error number than a read at EOF.
  try {
    rs->Fields(Variant("Nope"));
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 3265);
  }
}

TEST_F(RecordsetTest, EmptyResultIsOpenAtEofAndStatementsGiveAClosedOne) {
  auto rs = conn_->Execute("SELECT FItemID FROM t_Item WHERE FItemID = 99");
  EXPECT_EQ(rs->State(), kStateOpen);
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_TRUE(rs->IsEOF());
  // A statement that returns no rows, even one that matches nothing, gives a closed recordset
  // rather than an empty open one.
  auto none = conn_->Execute("UPDATE t_Item SET FName = 'x' WHERE FItemID = 99");
  EXPECT_EQ(none->State(), kStateClosed);
}

// A statement kept prepared on the connection runs against the table as it is now:
// its columns are read once the engine has brought the statement up to date.
TEST_F(RecordsetTest, AStatementRunAgainSeesTheColumnsOfATableChangedMeanwhile) {
  // The rebuilt table has five columns, one more than the fixture's four. A stale column list
  // would show up as a FieldCount of 4 or a missing FCode.
  const char* kRecreate[] = {
      "DROP TABLE t_Item",
      "CREATE TABLE t_Item (FItemID INT NOT NULL, FName NVARCHAR(50), FPrice DECIMAL(23,10), "
      "FDate DATETIME, FCode NVARCHAR(10))",
      "INSERT INTO t_Item (FItemID, FName, FPrice, FCode) VALUES (1, 'Bolt', 2.5, 'B-1')"};
  EXPECT_EQ(conn_->Execute("SELECT * FROM t_Item ORDER BY FItemID")->FieldCount(), 4);
  // This first run of the SELECT INTO happens before the change, so the identical statement run
  // again afterwards must pick up the new columns.
  conn_->Execute("SELECT * INTO #Copy FROM t_Item");
  conn_->Execute("DROP TABLE #Copy");
  // The table changes on another connection to the same file.
  auto other = db_.Open();
  // The table is dropped and recreated through a second connection, so conn_ itself issues none of
  // the change.
  for (const char* sql : kRecreate) other->Execute(sql);
  other->Close();

  conn_->Execute("SELECT * INTO #Copy FROM t_Item");
  auto copy = conn_->Execute("SELECT FCode FROM #Copy");
  EXPECT_EQ(copy->FieldValue(Variant("FCode")).ToString(), "B-1");
  auto rs = conn_->Execute("SELECT * FROM t_Item ORDER BY FItemID");
  ASSERT_EQ(rs->FieldCount(), 5);
  EXPECT_EQ(rs->FieldValue(Variant("FCode")).ToString(), "B-1");
}

TEST_F(RecordsetTest, DetachedRecordsetKeepsItsRows) {
  auto rs = Recordset::Create();
  rs->SetCursorLocation(kUseClient);
  // kUseClient is set before Open, and the connection is passed as an object Variant.
  rs->Open("SELECT FItemID FROM t_Item ORDER BY FItemID", Variant(ObjectPtr(conn_)));
  // Setting the active connection to Nothing detaches the recordset. Closing conn_ afterwards must
  // not lose its two rows.
  rs->SetActiveConnection(Variant::Nothing());
  conn_->Close();
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 1);
}

TEST_F(RecordsetTest, OpensOnAConnectionTextOfItsOwn) {
  auto rs = Recordset::Create();
  // With a connection string instead of a connection object, the recordset opens a connection of
  // its own.
  rs->Open("SELECT COUNT(*) FROM t_Item", Variant(db_.ConnectionText()));
  EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 2);
}

TEST_F(RecordsetTest, CommandBindsMarkersInOrder) {
  auto cmd = Command::Create();
  cmd->SetActiveConnection(Variant(ObjectPtr(conn_)));
  // Markers are positional: the first appended parameter binds the first '?' and the second binds
  // the next. The parameter names are left empty.
  cmd->command_text = "SELECT FName FROM t_Item WHERE FItemID = ? AND FName = ?";
  cmd->GetParameters().Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(2)));
  cmd->GetParameters().Append(
      cmd->CreateParameter("", kAdVarWChar, kParamInput, 30, Variant("Nut")));
  auto rs = cmd->Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->FieldValue(Variant(0)).ToString(), "Nut");
}

TEST_F(RecordsetTest, StoredProcedureCommandBindsReturnInputAndOutputParameters) {
  conn_->Execute(
      "CREATE PROCEDURE sp_Period @FDate DATETIME, @FYear INT OUTPUT, @FPeriod INT OUTPUT\r\n"
      "AS\r\nBEGIN\r\n  SET NOCOUNT ON\r\n  SET @FYear = YEAR(@FDate)\r\n"
      "  SET @FPeriod = MONTH(@FDate)\r\n  IF @FYear < 2000 RETURN 1\r\n  RETURN 0\r\nEND");
  auto cmd = ProcedureCommand(conn_, "sp_Period");
  auto& params = cmd->GetParameters();
  // Parameters are appended with the return value first, so index 0 is the return value, 1 is the
  // date input, and 2 and 3 are the outputs. For 2011-03-15 the procedure sets 2011 and 3 and
  // returns 0, because 2011 is not below 2000.
  params.Append(cmd->CreateParameter("", kAdInteger, kParamReturnValue));
  params.Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamInput, 0,
                                     Variant::Date(DateSerial(2011, 3, 15, 10, 30, 0))));
  params.Append(cmd->CreateParameter("", kAdInteger, kParamOutput));
  params.Append(cmd->CreateParameter("", kAdInteger, kParamOutput));
  cmd->Execute();
  EXPECT_EQ(params.Item(Variant(0))->value.ToLong(), 0);
  EXPECT_EQ(params.Item(Variant(2))->value.ToLong(), 2011);
  EXPECT_EQ(params.Item(Variant(3))->value.ToLong(), 3);
  EXPECT_EQ(params.Item(Variant(3))->value.Type(), VarType::kLong);

  // The same command object is reused with a name that has no procedure, and it must throw.
  cmd->command_text = "sp_Missing";
  try {
    cmd->Execute();
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 2812);
  }
}

TEST_F(RecordsetTest, DateParametersCompareAsDates) {
  auto cmd = Command::Create();
  cmd->SetActiveConnection(Variant(ObjectPtr(conn_)));
  // The bound date must compare as a date with the literal. Equal dates give exactly one row,
  // FItemID 1.
  cmd->command_text = "SELECT FItemID FROM t_Item WHERE ? >= '2011-01-31' AND FItemID = 1";
  cmd->GetParameters().Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamInput, 0,
                                                   Variant::Date(DateSerial(2011, 1, 31))));
  EXPECT_EQ(cmd->Execute()->RecordCount(), 1);
  // A date written as text reaches a date column in the form dates are kept in.
  auto insert = Command::Create();
  insert->SetActiveConnection(Variant(ObjectPtr(conn_)));
  insert->command_text = "UPDATE t_Item SET FDate = ? WHERE FItemID = 2";
  insert->GetParameters().Append(
      insert->CreateParameter("", kAdVarWChar, kParamInput, 30, Variant("2011-02-28")));
  insert->Execute();
  EXPECT_EQ(conn_->Execute("SELECT FItemID FROM t_Item WHERE FDate = '2011-02-28'")->RecordCount(),
            1);
}

TEST_F(RecordsetTest, LateBoundCallsReachTheSameMembers) {
  // Call and Get reach the same members by name. Execute returns the recordset as an object
  // Variant.
  ObjectPtr rs =
      Call(conn_, "Execute", {Variant("SELECT FName FROM t_Item ORDER BY FItemID")}).ToObject();
  EXPECT_EQ(Get(rs, "RecordCount").ToLong(), 2);
  ObjectPtr field = Get(rs, "Fields", {Variant(0)}).ToObject();
  EXPECT_EQ(Get(field, "Name").ToString(), "FName");
  EXPECT_EQ(Get(field, "Value").ToString(), "Bolt");
  std::vector<Variant> by_name{Variant("FName")};
  // Invoking the empty member name with a field name reads that field's value, the same as
  // Fields(name).Value.
  EXPECT_EQ(rs->Invoke("", CallKind::kGet, by_name).ToString(), "Bolt");
  Call(rs, "MoveNext");
  ObjectPtr fields = Get(rs, "Fields").ToObject();
  // Fields with no argument returns the collection, and its Item takes a name. After MoveNext this
  // reads the second row, 'Nut'.
  EXPECT_EQ(Get(Get(fields, "Item", {Variant("FName")}).ToObject(), "Value").ToString(), "Nut");
}

}  // namespace
}  // namespace rt::data
