// The dialect engine's conformance table on PostgreSQL: the same T-SQL, the rows SQL
// Server gives. Where PostgreSQL cannot give them (its citext sees trailing blanks)
// or where the SQLite expectation only states SQLite's digits, the row PostgreSQL
// gives is stated here with the reason.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

#include "tests/tsql/conformance_cases.inc"



std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The rows PostgreSQL gives where they differ from the table's.
const std::map<std::string, Rows>& PostgresRows() {
  static const std::map<std::string, Rows> rows = {
      // numeric division keeps 16 significant digits (SQL Server: 21 places).
      {"decimal columns divide as decimals", {{"2.5", "3.3333333333333333"}}},
      // numeric division keeps at least 16 significant digits and a product has scale
      // s1+s2 without SQL Server's cut past precision 38 (SQL Server: 0.33333333,
      // 0.333333333333333, 2.250000, 21 places).
      {"decimal result types: scales of + - * / and the cut past precision 38",
       {{"3.37500", "0.33333333333333333333", "0.33333333333333333333", "2.25000000000000000000",
         "2.75", "0.33333333333333333333"}}},
      // money is numeric(19,4): its quotient is a numeric division (SQL Server: 3.3333).
      {"money keeps four places",
       {{"1", "10", "3.3333333333333333", "1.2346", "30"},
        {"2", "1.2346", "3.3333333333333333", "1.2346", "3.7038"}}},
      // citext sees trailing blanks: 'a ' <> 'a', 'Washer ' <> 'WASHER'.
      {"text equality ignores trailing blanks", {{"0", "0"}}},
      {"GROUP BY folds letter case", {{"2"}}},
      {"a CHAR column compares without its trailing blanks", {{"0", "NULL"}}},
      // A CHAR column is citext, unpadded: padded, it would no longer equal its text
      // without the blanks (SQL Server: "[ab   ]", 5; "[abcd ]", 5).
      {"a CHAR column holds its texts padded with blanks",
       {{"1", "[ab]", "2", "2", "[ab]"}, {"2", "NULL", "NULL", "NULL", "[x]"},
        {"3", "[abcd]", "4", "4", "[x]"}}},
  };
  return rows;
}

class PgConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(PgConformanceTest, GivesTheRowsSqlServerGives) {
  R7M_REQUIRE_PG();
  const Case& c = GetParam();
  pg_testing::PgDatabase db;
  auto conn = db.Open();
  if (c.setup[0] != '\0') conn->Execute(c.setup);
  if (c.second_setup[0] != '\0') conn->Execute(c.second_setup);
  Rows expected = c.rows;
  auto differs = PostgresRows().find(c.name);
  if (differs != PostgresRows().end()) expected = differs->second;
  for (auto& row : expected)
    for (auto& v : row)
      if (v == "TODAY") v = Today();
  EXPECT_EQ(Fetch(*conn, c.query), expected);
}


INSTANTIATE_TEST_SUITE_P(Cases, PgConformanceTest, ::testing::ValuesIn(kCases), ParamName<Case>);

class PgRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(PgRefusalTest, RefusesWithSqlServersNumberAndChangesNothing) {
  R7M_REQUIRE_PG();
  const Refusal& r = GetParam();
  pg_testing::PgDatabase db;
  auto conn = db.Open();
  ExpectRefused(*conn, r);
}


INSTANTIATE_TEST_SUITE_P(Refusals, PgRefusalTest, ::testing::ValuesIn(kRefusals), ParamName<Refusal>);

struct ErrorCase {
  const char* text;
  int32_t number;
  const char* fragment;
};

TEST(PgConformanceErrors, UnsupportedOrWrongSyntaxIsRefusedInSqlServerStyle) {
  R7M_REQUIRE_PG();
  const ErrorCase cases[] = {
      {"SELECT * FROM t_Item WHERE", 102, "Incorrect syntax near 'WHERE'."},
      {"SELECT FItemID FROM t_Item CROSS APPLY x", 102, "CROSS APPLY"},
      {"SELECT NOSUCH(1)", 195, "'NOSUCH' is not a recognized built-in function name."},
      {"SELECT @undeclared", 137, "Must declare the scalar variable \"@undeclared\"."},
      {"SELECT * FROM no_such_table", 208, "Invalid object name 'no_such_table'."},
      {"SELECT NoSuchColumn FROM t_Item", 207, "Invalid column name 'nosuchcolumn'."},
      {"EXEC no_such_proc 1", 2812, "Could not find stored procedure 'no_such_proc'."},
      {"SELECT * FROM #nothere", 208, "Invalid object name '#nothere'."},
      {"INSERT INTO t_Item (FItemID) VALUES (1)", 2627, "duplicate key"},
      {"INSERT INTO t_Item (FName) VALUES ('x')", 515, "'fitemid'"},
      {"SELECT 1 / 0", 8134, "Divide by zero"},
      {"DECLARE @d DATETIME SET @d = 'not a date'", 241, "Conversion failed"},
      {"DECLARE @m MONEY SET @m = 922337203685477.5808", 8115, "Arithmetic overflow"},
      {"DECLARE @m MONEY SET @m = -922337203685478", 8115, "Arithmetic overflow"},
      // A text column that reads as no number, compared with one (data type precedence).
      {"SELECT COUNT(*) FROM t_Item WHERE FName = 5", 245, "Bolt"},
      {"SELECT COUNT(*) FROM t_Item WHERE 2.5 < FName", 8114, "Bolt"},
      // PATINDEX's pattern is turned into a regular expression where it is written.
      {"DECLARE @p VARCHAR(9) SET @p = '%a%' SELECT PATINDEX(@p, 'cat')", 102, "PATINDEX"},
      // An explicit value for an IDENTITY column (there is no IDENTITY_INSERT).
      {"CREATE TABLE idt (id INT IDENTITY(1,1), v INT) INSERT INTO idt (id, v) VALUES (5, 1)", 544,
       "IDENTITY_INSERT"},
      // A duplicate in an index of CREATE UNIQUE INDEX, apart from a key constraint's.
      {"CREATE TABLE u2 (a INT, b INT) CREATE UNIQUE INDEX ix_u2 ON u2 (a) "
       "INSERT INTO u2 VALUES (1, 1) INSERT INTO u2 VALUES (1, 2)",
       2601, "unique index"},
      {"CREATE TABLE u3 (a INT, b INT, CONSTRAINT uq_u3 UNIQUE (a)) "
       "INSERT INTO u3 VALUES (1, 1) INSERT INTO u3 VALUES (1, 2)",
       2627, "duplicate key"},
      // A decimal past its column's precision, dates that are none or out of range.
      {"INSERT INTO t_Item (FItemID, FPrice) VALUES (9, 1e15)", 8115, "Arithmetic overflow"},
      {"INSERT INTO t_Item (FItemID, FDate) VALUES (9, 'not a date')", 241, "Conversion failed"},
      {"INSERT INTO t_Item (FItemID, FDate) VALUES (9, '2011-02-30')", 242, "out-of-range"},
  };
  pg_testing::PgDatabase db;
  auto conn = db.Open();
  conn->Execute(kItems);
  for (const auto& c : cases) {
    try {
      conn->Execute(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.text << ": " << e.Description();
      EXPECT_NE(e.Description().find(c.fragment), std::string::npos) << e.Description();
    }
  }
  // The connection is still usable after the errors, and nothing was written.
  EXPECT_EQ(Fetch(*conn, "SELECT COUNT(*) FROM t_Item"), (Rows{{"3"}}));
}

}  // namespace
}  // namespace rt::data
