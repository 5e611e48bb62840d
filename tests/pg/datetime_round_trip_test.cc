// A datetime with milliseconds makes every round trip through the data access layer
// with them, as it does on SQL Server: a marker bound to a Date, a field read and
// written back by a copy loop, a procedure's output parameter. Whole seconds and whole
// days keep the form they were always stored in. On each engine the machine offers:
// SQLite, PostgreSQL through the dialect engine, and PostgreSQL sent the texts
// unchanged, as SQL Server is (markers bound as ODBC timestamps).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/data/sqlite/database.h"
#include "tests/data/test_db.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

using testing_support::ProcedureCommand;

enum class Engine { kSqlite, kPostgres, kPostgresUnchanged };

// The milliseconds of a Date.
int Millis(const Variant& v) {
  return static_cast<int>(std::llround(v.ToDateSerial() * 86400000.0) % 1000);
}

class DateRoundTripTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() != Engine::kSqlite) {
      R7M_REQUIRE_PG();
      pg_ = std::make_unique<pg_testing::PgDatabase>();
    }
    // The table and its first row through the dialect engine, on every engine.
    OpenTranslated()->Execute(
        "CREATE TABLE t (k INT NOT NULL PRIMARY KEY, d DATETIME NULL)\r\n"
        "INSERT INTO t (k, d) VALUES (1, '2011-09-30 17:05:09.123')");
  }

  std::shared_ptr<Connection> OpenTranslated() const { return pg_ ? pg_->Open() : sqlite_.Open(); }
  std::shared_ptr<Connection> Open() const {
    if (GetParam() != Engine::kPostgresUnchanged) return OpenTranslated();
    odbc::testing::SendUnchanged(true);
    auto c = pg_->Open();
    odbc::testing::SendUnchanged(false);
    return c;
  }

  // `sql` with one marker per value: whole numbers as integers, Dates as timestamps.
  static std::shared_ptr<Recordset> Run(const std::shared_ptr<Connection>& c,
                                        const std::string& sql, std::vector<Variant> values) {
    auto cmd = Command::Create();
    cmd->SetActiveConnection(Variant(ObjectPtr(c)));
    cmd->command_text = sql;
    for (const Variant& v : values) {
      cmd->GetParameters().Append(
          cmd->CreateParameter("", v.IsDate() ? kAdDBTimeStamp : kAdInteger, kParamInput, 0, v));
    }
    return cmd->Execute();
  }
  static int32_t Count(const std::shared_ptr<Connection>& c, const std::string& sql,
                       std::vector<Variant> values = {}) {
    return Run(c, sql, std::move(values))->FieldValue(Variant(int32_t{0})).ToLong();
  }

  testing_support::TempDatabase sqlite_;
  std::unique_ptr<pg_testing::PgDatabase> pg_;
};

TEST_P(DateRoundTripTest, MarkersFieldsAndCopiesKeepTheMilliseconds) {
  auto c = Open();
  const double kWritten = DateSerial(2011, 9, 30, 17, 5, 9) + 457 / 86400000.0;
  const double kWholeSecond = DateSerial(2011, 9, 30, 17, 5, 9);
  const double kWholeDay = DateSerial(2011, 9, 30);
  Run(c, "INSERT INTO t (k, d) VALUES (?, ?)", {Variant(int32_t{2}), Variant::Date(kWritten)});
  Run(c, "INSERT INTO t (k, d) VALUES (?, ?)", {Variant(int32_t{3}), Variant::Date(kWholeSecond)});
  Run(c, "INSERT INTO t (k, d) VALUES (?, ?)", {Variant(int32_t{4}), Variant::Date(kWholeDay)});

  // Read every row, then copy each one as a caller's copy loop does.
  std::vector<Variant> read;
  for (auto rs = Run(c, "SELECT k, d FROM t ORDER BY k", {}); !rs->IsEOF(); rs->MoveNext())
    read.push_back(rs->FieldValue(Variant("d")));
  ASSERT_EQ(read.size(), 4u);
  const int kMillis[] = {123, 457, 0, 0};
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(read[i].IsDate());
    EXPECT_EQ(DateToText(read[i].ToDateSerial()), i == 3 ? "2011-09-30" : "2011-09-30 17:05:09");
    EXPECT_EQ(Millis(read[i]), kMillis[i]);
    Run(c, "INSERT INTO t (k, d) VALUES (?, ?)", {Variant(static_cast<int32_t>(11 + i)), read[i]});
  }
  // The value read finds its row and its copy, and only those.
  for (const Variant& v : read) EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM t WHERE d = ?", {v}), 2);
  EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM t WHERE d = '2011-09-30 17:05:09.457'"), 2);
  EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM t WHERE d = '2011-09-30'"), 2);

  if (GetParam() == Engine::kSqlite) {
    // Stored as text: whole seconds and whole days exactly as they always were.
    auto db = sqlite::Database::Open(sqlite_.Path());
    auto rows = db->Run("SELECT d FROM t ORDER BY k", {}, true);
    std::vector<std::string> stored;
    for (const auto& row : rows.rows) stored.push_back(std::get<std::string>(row.at(0)));
    const std::vector<std::string> kStored = {"2011-09-30 17:05:09.123", "2011-09-30 17:05:09.457",
                                              "2011-09-30 17:05:09", "2011-09-30 00:00:00"};
    std::vector<std::string> expected = kStored;
    expected.insert(expected.end(), kStored.begin(), kStored.end());
    EXPECT_EQ(stored, expected);
  }
}

// A procedure hands a datetime back through its output parameter: the dialect
// engine's, kept as T-SQL, or the engine's own, called through ODBC as SQL Server's
// are (the output bound as a timestamp that starts out null).
TEST_P(DateRoundTripTest, AnOutputParameterKeepsTheMilliseconds) {
  auto c = Open();
  if (GetParam() == Engine::kPostgresUnchanged) {
    pg_->RunNative(
        "CREATE FUNCTION p_Date(k bigint, INOUT d timestamp) LANGUAGE sql AS "
        "'SELECT t.d FROM t WHERE t.k = $1'");
  } else {
    c->Execute(
        "CREATE PROCEDURE p_Date @k INT, @d DATETIME OUTPUT AS\r\n"
        "BEGIN\r\n  SELECT @d = d FROM t WHERE k = @k\r\nEND");
  }
  auto cmd = ProcedureCommand(c, "p_Date");
  auto& p = cmd->GetParameters();
  p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(int32_t{1})));
  p.Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamOutput));
  cmd->Execute();
  const Variant out = p.Item(Variant(int32_t{1}))->value;
  ASSERT_TRUE(out.IsDate());
  EXPECT_EQ(Millis(out), 123);
  EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM t WHERE d = ?", {out}), 1);
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  switch (info.param) {
    case Engine::kSqlite:
      return "SQLite";
    case Engine::kPostgres:
      return "PostgreSQL";
    case Engine::kPostgresUnchanged:
      return "PostgreSQLUnchanged";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Engines, DateRoundTripTest,
                         ::testing::Values(Engine::kSqlite, Engine::kPostgres,
                                           Engine::kPostgresUnchanged),
                         EngineName);

}  // namespace
}  // namespace rt::data
