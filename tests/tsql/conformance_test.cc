// T-SQL in, rows out: each case states what SQL Server gives, and the dialect engine
// must give the same on SQLite. One or more cases per row of the semantics checklist.
// Where SQLite cannot give them, the row it gives is stated here with the reason.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "tests/data/test_db.h"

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

// The rows SQLite gives where they differ from the table's.
const std::map<std::string, Rows>& SqliteRows() {
  static const std::map<std::string, Rows> rows = {
      // A column converts nothing (its affinity aside), and an INSERT is translated without
      // the target's column types: a DATE column keeps the time it is given.
      {"a DATE column keeps the day of a datetime", {{"1", "2011-09-30 13:45:00"}}},
      // The translation does not know a column's type, so a quotient of a decimal column
      // cannot take SQL Server's scale (21 places here): it keeps 28.
      {"decimal columns divide as decimals", {{"2.5", "3.3333333333333333333333333333"}}},
      // A text column's affinity makes the number it meets a text ('7.0' <> '7'): the
      // translation does not know the column is a text.
      {"a text column compared with a number", {{"1", "1", "0"}}},
  };
  return rows;
}

class ConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConformanceTest, GivesTheRowsSqlServerGives) {
  const Case& c = GetParam();
  testing_support::TempDatabase db;
  auto conn = db.Open();
  if (c.setup[0] != '\0') conn->Execute(c.setup);
  if (c.second_setup[0] != '\0') conn->Execute(c.second_setup);
  Rows expected = c.rows;
  auto differs = SqliteRows().find(c.name);
  if (differs != SqliteRows().end()) expected = differs->second;
  for (auto& row : expected)
    for (auto& v : row)
      if (v == "TODAY") v = Today();
  EXPECT_EQ(Fetch(*conn, c.query), expected);
}


INSTANTIATE_TEST_SUITE_P(Cases, ConformanceTest, ::testing::ValuesIn(kCases), ParamName<Case>);

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, RefusesWithSqlServersNumberAndChangesNothing) {
  const Refusal& r = GetParam();
  testing_support::TempDatabase db;
  auto conn = db.Open();
  ExpectRefused(*conn, r);
}


INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(kRefusals), ParamName<Refusal>);

struct ErrorCase {
  const char* text;
  int32_t number;
  const char* fragment;
};

TEST(ConformanceErrors, UnsupportedOrWrongSyntaxIsRefusedInSqlServerStyle) {
  const ErrorCase cases[] = {
      {"SELECT * FROM t_Item WHERE", 102, "Incorrect syntax near 'WHERE'."},
      {"SELECT 1\r\nGO\r\nSELECT 2", 102, "Incorrect syntax near 'GO'."},
      {"SELECT FItemID FROM t_Item CROSS APPLY x", 102, "CROSS APPLY"},
      {"SELECT NOSUCH(1)", 195, "'NOSUCH' is not a recognized built-in function name."},
      {"SELECT @undeclared", 137, "Must declare the scalar variable \"@undeclared\"."},
      {"SELECT * FROM no_such_table", 208, "Invalid object name 'no_such_table'."},
      {"SELECT 'unclosed", 105, "Unclosed quotation mark"},
      {"EXEC no_such_proc 1", 2812, "Could not find stored procedure 'no_such_proc'."},
      {"SELECT * FROM #nothere", 208, "Invalid object name '#nothere'."},
      {"DECLARE @d DATETIME SET @d = 'not a date'", 241, "Conversion failed"},
      {"SELECT AVG(FName) FROM t_Item", 8117, "is invalid for avg operator"},
      // Money past its range is refused, never wrapped round to the other sign.
      {"SELECT CAST(922337203685477.5808 AS MONEY)", 8115, "Arithmetic overflow"},
      {"SELECT CONVERT(MONEY, '-922337203685477.5809')", 8115, "Arithmetic overflow"},
      {"SELECT CAST(1e15 AS MONEY)", 8115, "Arithmetic overflow"},
      {"DECLARE @m MONEY SET @m = 922337203685478", 8115, "Arithmetic overflow"},
      {"SELECT CAST('12,5x' AS MONEY)", 235, "Cannot convert a char value to money."},
      {"CREATE TABLE big (m MONEY) INSERT INTO big VALUES (1e16) SELECT m FROM big", 8115,
       "Arithmetic overflow"},
      // A literal with a fraction in INSERT ... VALUES reaches an int column unconverted
      // (SQL Server truncates it): refused rather than kept with its fraction.
      {"CREATE TABLE wi (k INT, v INT) INSERT INTO wi VALUES (1, 2.75)", 102, "CAST(value AS INT)"},
  };
  testing_support::TempDatabase db;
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
  // The syntax error names where it happened.
  try {
    conn->Execute("SELECT 1\r\nSELECT FROM");
  } catch (const ComError& e) {
    EXPECT_NE(e.Description().find("line 2"), std::string::npos) << e.Description();
  }
}

}  // namespace
}  // namespace rt::data
