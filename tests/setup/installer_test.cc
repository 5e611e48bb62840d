// Installing the suite database on a fresh SQLite file through the data layer.
#include "suite/setup/installer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/com/error.h"
#include "runtime/data/provider.h"
#include "runtime/host/transaction.h"
#include "suite/setup/scripts.h"
#include "tests/setup/setup_test_support.h"

namespace suite::setup {
namespace {

using testing::DatabaseDigest;
using testing::SuiteTables;
using testing::TempDatabase;

// One table that the suite's code reads, with the columns it reads; an empty column list makes the
// test below check only that the table exists, through COUNT(*).
struct ReferencedTable {
  std::string name;
  std::vector<std::string> columns;
};

// suite/db/referenced_tables.txt: "Table: col, col, ..." per line, "#" comments.
std::vector<ReferencedTable> ReferencedTables() {
  // The list is read from the source tree; if the file cannot be opened, the loop never runs and
  // the list is empty, which the size check in the first test reports.
  std::ifstream in(std::string(R7M_SOURCE_DIR) + "/suite/db/referenced_tables.txt");
  std::vector<ReferencedTable> tables;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and "#" lines are skipped, and so are lines without a colon, since they name no
    // table.
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The {COSTTYPEID} placeholder becomes 1, the only cost type a fresh install has tables for
    // (see the StdCost checks below).
    ReferencedTable t{ReplaceAll(line.substr(0, colon), "{COSTTYPEID}", "1"), {}};
    std::stringstream cols(line.substr(colon + 1));
    std::string col;
    // Each comma-separated piece is trimmed of spaces, tabs and CR, and pieces left empty are
    // dropped, so "T: a, , b\r" gives columns {a, b}.
    while (std::getline(cols, col, ',')) {
      size_t a = col.find_first_not_of(" \t\r");
      size_t b = col.find_last_not_of(" \t\r");
      if (a != std::string::npos) t.columns.push_back(col.substr(a, b - a + 1));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

// Reads the first column of the first row; the statement must return a row, as COUNT(*) always
// does.
int64_t Count(rt::data::Connection& c, const std::string& sql) {
  auto rs = c.Execute(sql);
  return rs->FieldValue(rt::Variant(int32_t{0})).ToInt64();
}

class InstallerTest : public ::testing::Test {
 protected:
  // Turns off any injected failure after every test, even one ended early by a failed ASSERT, so
  // no later test inherits it.
  void TearDown() override { rt::data::testing::FailNthStatement(0); }
};

TEST_F(InstallerTest, FreshDatabaseHasEveryReferencedTableAndColumn) {
  TempDatabase db("fresh");
  InstallSuiteDatabase(db.ConnectionString());
  auto c = db.Open();
  std::vector<ReferencedTable> tables = ReferencedTables();
  // Guards against a missing or truncated list, which would otherwise let the loop pass with
  // nothing checked.
  ASSERT_GT(tables.size(), 50u);
  for (const ReferencedTable& t : tables) {
    std::string list;
    for (const std::string& col : t.columns) list += (list.empty() ? "" : ", ") + col;
    // WHERE 1 = 0 returns no rows, so the query only checks that the table and every column
    // resolve; "T: a, b" gives "SELECT a, b FROM T WHERE 1 = 0" and expects 2 fields.
    std::string sql = "SELECT " + (list.empty() ? std::string("COUNT(*)") : list) + " FROM " +
                      t.name + " WHERE 1 = 0";
    try {
      auto rs = c->Execute(sql);
      ASSERT_EQ(rs->FieldCount(), list.empty() ? 1 : static_cast<int32_t>(t.columns.size()))
          << t.name;
    } catch (const rt::ComError& e) {
      ADD_FAILURE() << t.name << ": " << e.Description();
    }
  }
}

TEST_F(InstallerTest, FreshDatabaseHasReferenceDataOfItsEngine) {
  TempDatabase db("refdata");
  InstallSuiteDatabase(db.ConnectionString());
  auto c = db.Open();
  EXPECT_EQ(DbmsName(*c), "SQLite");
  EXPECT_GT(Count(*c, "SELECT COUNT(*) FROM t_DataTypeInfo"), 20);
  // Only the reference rows for the engine being installed are kept.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM t_DataTypeInfo WHERE FDBMSName <> N'SQLite'"), 0);
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM t_SupportedProc"), 3);
  // 21 years of 12 periods each.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM t_PeriodDate"), 21 * 12);
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM StdCost_CostCalResultMatCost_1"), 0);
  EXPECT_TRUE(HasSuiteSchema(*c));
  EXPECT_FALSE(TableExists(*c, "StdCost_CostCalResult_2"));
  // The procedures are in place: the calendar answers through sp_PeriodFromDate.
  auto rs = c->Execute(
      "DECLARE @y INT, @p INT\n"
      "EXEC sp_PeriodFromDate '2011-09-30', @y OUTPUT, @p OUTPUT\n"
      "SELECT @y, @p");
  // The procedure must return a row that places 2011-09-30 in year 2011, period 9.
  ASSERT_FALSE(rs->IsEOF());
  EXPECT_EQ(rs->FieldValue(rt::Variant(int32_t{0})).ToLong(), 2011);
  EXPECT_EQ(rs->FieldValue(rt::Variant(int32_t{1})).ToLong(), 9);
}

TEST_F(InstallerTest, RefusesADatabaseThatHasTheSchemaAndChangesNothing) {
  TempDatabase db("twice");
  InstallSuiteDatabase(db.ConnectionString());
  auto c = db.Open();
  // A change made before the second install, so the digest comparison shows whether the refused
  // install overwrote anything.
  c->Execute(
      "UPDATE t_SystemProfile SET FValue = '7' WHERE FCategory = 'IC' AND FKey = 'CurrentPeriod'");
  std::string before = DatabaseDigest(*c, SuiteTables({1}));
  try {
    InstallSuiteDatabase(db.ConnectionString());
    FAIL() << "a second install went through";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), kErrSchemaExists);
    EXPECT_EQ(e.Source(), kInstallerSource);
    // The description names the table that showed the schema was already there.
    EXPECT_NE(e.Description().find("t_SystemProfile"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(DatabaseDigest(*c, SuiteTables({1})), before);
}

TEST_F(InstallerTest, AFailureHalfwayLeavesNothing) {
  TempDatabase db("halfway");
  // The 40th statement fails: well into schema.sql, after many tables were created.
  rt::data::testing::FailNthStatement(40);
  EXPECT_THROW(InstallSuiteDatabase(db.ConnectionString()), rt::ComError);
  // Switched off before reopening, so the checks and the reinstall below run normally.
  rt::data::testing::FailNthStatement(0);
  auto c = db.Open();
  EXPECT_FALSE(HasSuiteSchema(*c));
  EXPECT_FALSE(TableExists(*c, "t_SubMessage"));
  // And the database is still good for a proper install.
  c->Close();
  InstallSuiteDatabase(db.ConnectionString());
  EXPECT_TRUE(HasSuiteSchema(*db.Open()));
}

TEST_F(InstallerTest, ScriptErrorsNameTheScriptAndBatch) {
  TempDatabase db("named");
  auto c = db.Open();
  // A table that already has the script's first table name, so the script's first batch fails.
  c->Execute("CREATE TABLE StdCost_CostCalResult_5 (FItemID INT NOT NULL)");
  try {
    CreateCostTypeTables(*c, 5);
    FAIL() << "an existing table was created again";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), kErrScriptFailed);
    // The message gives the script file, the batch number and the batch's first statement.
    EXPECT_NE(
        e.Description().find("costtype_tables.sql, batch 1 (CREATE TABLE StdCost_CostCalResult_5)"),
        std::string::npos)
        << e.Description();
  }
}

TEST_F(InstallerTest, CostTypeTablesForAnotherCostType) {
  TempDatabase db("costtype");
  InstallSuiteDatabase(db.ConnectionString());
  auto c = db.Open();
  // The tables are created on a second connection inside a host transaction; the checks on c below
  // show they were committed.
  rt::host::RunTransactional([&] {
    auto t = db.Open();
    CreateCostTypeTables(*t, 12);
  });
  // Each table the script creates is checked with its placeholder replaced by 12.
  for (const std::string& table : CreatedTables(ScriptText(Script::kCostTypeTables)))
    EXPECT_TRUE(TableExists(*c, ReplaceAll(table, "{COSTTYPEID}", "12"))) << table;
  c->Execute(
      "INSERT INTO StdCost_CostCalResultMatCost_12 (FCostTypeID, FItemID, FMatCost) VALUES (12, 5, "
      "1.25)");
  // FExtraCost is not given in the insert, so this shows the column defaults to 0.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM StdCost_CostCalResultMatCost_12 WHERE FExtraCost = 0"),
            1);

  // Cost type ids of zero and below are refused with an invalid-call error.
  for (int32_t bad : {0, -3}) {
    try {
      CreateCostTypeTables(*c, bad);
      ADD_FAILURE() << bad;
    } catch (const rt::ComError& e) {
      EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    }
  }
  // A table name that carries SQL raises an error instead of being run.
  EXPECT_THROW(TableExists(*c, "t_ICItem; DROP TABLE t_ICItem"), rt::ComError);
}

}  // namespace
}  // namespace suite::setup
