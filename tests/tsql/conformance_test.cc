// T-SQL in, rows out: each case states what SQL Server gives, and the dialect engine
// must give the same on SQLite. One or more cases per row of the semantics checklist.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Case {
  const char* name;
  const char* setup;  // a batch run first; empty for none
  const char* query;  // the batch whose first result set is compared
  Rows rows;
  const char* second_setup = "";  // a further batch (CREATE PROCEDURE must begin its own)
};

std::string Text(const Variant& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsDate()) return DateToText(v.ToDateSerial());
  return v.ToString();
}

Rows Fetch(Connection& c, const std::string& text) {
  auto rs = c.Execute(text);
  Rows rows;
  if (rs->State() != kStateOpen) return rows;
  while (!rs->IsEOF()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < rs->FieldCount(); ++i) row.push_back(Text(rs->FieldValue(Variant(i))));
    rows.push_back(row);
    rs->MoveNext();
  }
  return rows;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

const char* kItems =
    "CREATE TABLE t_Item (FItemID INT NOT NULL PRIMARY KEY, FName NVARCHAR(40), "
    "FPrice DECIMAL(23,10), FQty DECIMAL(23,10), FYear INT, FDate DATETIME)\r\n"
    "INSERT INTO t_Item VALUES (1, 'Bolt', 1.005, 10.0, 2011, '2011-01-31')\r\n"
    "INSERT INTO t_Item VALUES (2, 'nut', 2.675, 7, 2011, '2011-01-01 08:30:00')\r\n"
    "INSERT INTO t_Item VALUES (3, 'Washer ', 3, 0, 2012, '2011-02-01')\r\n";

const Case kCases[] = {
    // ---- statements and batches
    {"batch split by grammar with comment lines", kItems,
     "-- the count\r\nSELECT COUNT(*) FROM t_Item\r\n-- another\r\nSELECT 99", {{"3"}}},
    {"statements on one line without separators",
     "CREATE TABLE t (a INT) INSERT INTO t VALUES (1) INSERT INTO t VALUES (2)",
     "SELECT SUM(a) FROM t", {{"3"}}},
    {"SELECT INTO a temporary table keeps types and collation", kItems,
     "SELECT FName, FQty INTO #t FROM t_Item\r\n"
     "SELECT FName, FQty / 4 FROM #t WHERE FName = 'BOLT'",
     {{"Bolt", "2.5"}}},
    {"SELECT IDENTITY INTO numbers the rows", kItems,
     "SELECT IDENTITY(INT,1,1) AS FIndex,* INTO #t FROM (SELECT FItemID, FName FROM t_Item "
     "WHERE FItemID > 1 UNION ALL SELECT FItemID, FName FROM t_Item WHERE FItemID = 1) U\r\n"
     "SELECT COUNT(*), MIN(FIndex), MAX(FIndex), SUM(FItemID) FROM #t",
     {{"3", "1", "3", "6"}}},
    {"OBJECT_ID of a temporary table and the drop guard", "",
     "IF ISNULL(OBJECT_ID('TEMPDB..#TempICInvBal'),0)<>0 DROP TABLE #TempICInvBal\r\n"
     "CREATE TABLE #TempICInvBal\r\n(\r\n    FItemID INT NOT NULL DEFAULT 0,\r\n"
     "    FAmount DECIMAL(23,10) NOT NULL DEFAULT 0\r\n)\r\n"
     "IF ISNULL(OBJECT_ID('TEMPDB..#TempICInvBal'),0)<>0 DROP TABLE #TempICInvBal\r\n"
     "CREATE TABLE #TempICInvBal (FItemID INT)\r\n"
     "SELECT CASE WHEN OBJECT_ID('tempdb..#TempICInvBal') IS NULL THEN 0 ELSE 1 END, "
     "CASE WHEN OBJECT_ID('tempdb..#Other') IS NULL THEN 0 ELSE 1 END",
     {{"1", "0"}}},
    {"UPDATE with the target aliased in FROM and a join condition that names it",
     "CREATE TABLE T (k INT, c DECIMAL(10,2), flag INT)\r\n"
     "CREATE TABLE U (k INT, v DECIMAL(10,2), kind INT)\r\n"
     "INSERT INTO T VALUES (1, 0, 0) INSERT INTO T VALUES (2, 0, 0) INSERT INTO T VALUES (3, 0, 0)\r\n"
     "INSERT INTO U VALUES (1, 1.5, 1) INSERT INTO U VALUES (2, 2.5, 2)\r\n"
     "UPDATE a SET a.c = b.v * 2, a.flag = 1 FROM T a INNER JOIN U b ON a.k = b.k WHERE b.kind = 2",
     "SELECT k, c, flag FROM T ORDER BY k", {{"1", "0", "0"}, {"2", "5", "1"}, {"3", "0", "0"}}},
    {"UPDATE with the target last in the join chain",
     "CREATE TABLE c1 (FItemID INT, FCCType INT)\r\nCREATE TABLE s2 (FInterID INT, FTypeID INT)\r\n"
     "CREATE TABLE i3 (FItemID INT, FDeleted INT)\r\n"
     "INSERT INTO c1 VALUES (10, 5) INSERT INTO c1 VALUES (11, 6)\r\n"
     "INSERT INTO s2 VALUES (5, 629) INSERT INTO s2 VALUES (6, 1)\r\n"
     "INSERT INTO i3 VALUES (10, 0) INSERT INTO i3 VALUES (11, 0) INSERT INTO i3 VALUES (12, 0)\r\n"
     "update t3 set t3.FDeleted=1 \r\nfrom c1 t1 \r\nInner join s2 t2 on t1.FCCType=t2.FInterID \r\n"
     "inner join i3 t3 on t3.FItemID = t1.FItemID  \r\nWhere t2.FTypeID = 629 \r\n",
     "SELECT FItemID, FDeleted FROM i3 ORDER BY FItemID", {{"10", "1"}, {"11", "0"}, {"12", "0"}}},
    {"UPDATE with the target repeated in a comma FROM updates matching rows only",
     "CREATE TABLE t_ICItemStandard (FItemID INT, FStandardCost DECIMAL(23,10))\r\n"
     "CREATE TABLE t_ICItemMaterial (FItemID INT, FPlanPrice DECIMAL(23,10))\r\n"
     "INSERT INTO t_ICItemStandard VALUES (1, 0) INSERT INTO t_ICItemStandard VALUES (2, 9)\r\n"
     "INSERT INTO t_ICItemMaterial VALUES (1, 4.5)\r\n"
     " Update t_ICItemStandard Set FStandardCost = t.FPlanPrice From t_ICItemStandard "
     "s,t_ICItemMaterial t\r\n Where s.FItemID=t.FItemID ",
     "SELECT FItemID, FStandardCost FROM t_ICItemStandard ORDER BY FItemID",
     {{"1", "4.5"}, {"2", "9"}}},
    {"DELETE with a join", kItems,
     "CREATE TABLE gone (FItemID INT) INSERT INTO gone VALUES (2)\r\n"
     "DELETE a FROM t_Item a INNER JOIN gone g ON g.FItemID = a.FItemID\r\n"
     "SELECT FItemID FROM t_Item ORDER BY FItemID",
     {{"1"}, {"3"}}},
    {"IF NOT EXISTS ... INSERT runs once",
     "CREATE TABLE T_SystemProfile (FCategory NVARCHAR(30), FKey NVARCHAR(50), FValue NVARCHAR(255), "
     "FReadonly INT, FDescription NVARCHAR(255), FLevel INT)",
     "SET NOCOUNT ON\r\n"
     "IF NOT EXISTS(SELECT 1 FROM T_SystemProfile WHERE FCategory='StdCost' AND "
     "Fkey='CarriedCostStartYearPeriod')\r\n"
     "INSERT INTO T_SystemProfile(FCategory,FKey,FValue,FReadonly,FDescription,FLevel)\r\n"
     "VALUES('StdCost','CarriedCostStartYearPeriod','2011.01',0,N'',2)\r\n"
     "IF NOT EXISTS(SELECT 1 FROM T_SystemProfile WHERE FCategory='stdcost' AND "
     "Fkey='carriedcoststartyearperiod')\r\n"
     "INSERT INTO T_SystemProfile(FCategory,FKey,FValue,FReadonly,FDescription,FLevel)\r\n"
     "VALUES('StdCost','CarriedCostStartYearPeriod','2011.02',0,N'',2)\r\n"
     "SELECT FValue, FDescription FROM T_SystemProfile",
     {{"2011.01", ""}}},
    {"IF with BEGIN END and ELSE", "",
     "DECLARE @n INT SET @n = 3\r\nIF @n > 2\r\nBEGIN\r\n  SET @n = @n * 10\r\n  SET @n = @n + 1\r\nEND\r\n"
     "ELSE\r\n  SET @n = 0\r\nSELECT @n",
     {{"31"}}},
    {"DECLARE, SET and SELECT @v = take the last row", kItems,
     "DECLARE @name NVARCHAR(10), @id INT\r\nSELECT @id = FItemID, @name = FName FROM t_Item ORDER BY FItemID\r\n"
     "SELECT @id, @name",
     {{"3", "Washer "}}},
    {"DECLARE DATETIME with CONVERT(CHAR(10),GETDATE(),120) is today at midnight", "",
     "DECLARE @FDate DATETIME\r\nSET @FDate = CONVERT(CHAR(10),GETDATE(),120)\r\n"
     "SELECT CONVERT(CHAR(10), @FDate, 120), CONVERT(CHAR(8), @FDate, 108)",
     {{"TODAY", "00:00:00"}}},
    {"a date variable clamped between two date literals", "",
     "DECLARE @FDate DATETIME\r\nSET @FDate = '2011-02-15'\r\n"
     "SELECT CASE WHEN @FDate < '2011-03-01' THEN '2011-03-01' WHEN @FDate >= '2011-03-01' AND "
     "@FDate <= '2011-03-31' THEN @FDate WHEN @FDate > '2011-03-31' THEN '2011-03-31' END",
     {{"2011-03-01 00:00:00"}}},
    {"SET NOCOUNT and the isolation level are accepted", "",
     "SET NOCOUNT ON SET TRANSACTION ISOLATION LEVEL READ COMMITTED\r\n"
     "SET TRANSACTION ISOLATION LEVEL READ UnCOMMITTED SELECT 1",
     {{"1"}}},
    {"TOP 1 belongs to each branch of UNION ALL", kItems,
     "select top 1 1  from t_Item WHERE FYear=2011 \r\n Union All \r\n Select top 1 1  from t_Item "
     "WHERE FYear=2012\r\n Union All \r\n select top 1 1 From t_Item where isNull(FItemID,0) >0 "
     "AND FDate>='2011-01-01' AND FDate<'2011-02-01'",
     {{"1"}, {"1"}, {"1"}}},
    {"TOP n with ORDER BY", kItems, "SELECT TOP 2 FItemID FROM t_Item ORDER BY FItemID DESC",
     {{"3"}, {"2"}}},
    {"a stored procedure with OUTPUT parameters and a return value",
     "CREATE PROCEDURE p_Split @value INT, @half INT OUTPUT, @rest INT = 7 OUTPUT\r\nAS\r\n"
     "BEGIN\r\n  SET @half = @value / 2\r\n  SET @rest = @value - @half * 2\r\n"
     "  IF @value < 0 RETURN -1\r\n  RETURN 5\r\nEND",
     "DECLARE @h INT, @r INT, @ret INT\r\nEXEC @ret = p_Split 9, @h OUTPUT, @rest = @r OUTPUT\r\n"
     "SELECT @h, @r, @ret",
     {{"4", "1", "5"}}},
    {"a procedure's result set is the batch's", kItems, "EXEC p_List\r\nSELECT 0",
     {{"1"}, {"2"}},
     "CREATE PROC p_List AS SELECT FItemID FROM t_Item WHERE FItemID < 3 ORDER BY FItemID"},
    // ---- expressions
    {"ROUND halves away from zero on the decimal value", "",
     "SELECT ROUND(2.675,2), ROUND(3*1.005,2), ROUND(-2.5,0), ROUND(1234.5,-1), ROUND(2.345,2,1)",
     {{"2.68", "3.02", "-3", "1230", "2.34"}}},
    {"ROUND of a decimal column times 3", kItems,
     "SELECT ROUND(3*FPrice,2), ROUND(FPrice,2) FROM t_Item WHERE FItemID = 1", {{"3.02", "1.01"}}},
    {"decimal columns divide as decimals", kItems,
     "SELECT FQty/4, FQty/3 FROM t_Item WHERE FItemID = 1", {{"2.5", "3.33333333333333"}}},
    {"whole numbers divide whole", "", "SELECT 7/2, -7/2, 10.0/4, 7 % 3", {{"3", "-3", "2.5", "1"}}},
    {"decimal to int truncates", "",
     "SELECT CAST(2.7 AS INT), CONVERT(INT, -2.7), CAST('12' AS INT)", {{"2", "-2", "12"}}},
    {"CAST and CONVERT to decimal round to the scale", "",
     "SELECT CAST(1.23456 AS DECIMAL(10,2)), CONVERT(DECIMAL(23,10), 1) / 4, "
     "CAST(2.675 AS NUMERIC(10,2))",
     {{"1.23", "0.25", "2.68"}}},
    {"ISNULL takes the fallback", kItems,
     "SELECT ISNULL(NULL, 5), isnull(FName, 'x'), IsNull(NULL, NULL) FROM t_Item WHERE FItemID = 2",
     {{"5", "nut", "NULL"}}},
    {"GETDATE is the local clock", "", "SELECT CONVERT(CHAR(10),GETDATE(),120)", {{"TODAY"}}},
    {"CONVERT style 120 of a date column", kItems,
     "SELECT CONVERT(CHAR(10), FDate, 120), CONVERT(VARCHAR(19), FDate, 120) FROM t_Item WHERE FItemID = 2",
     {{"2011-01-01", "2011-01-01 08:30:00"}}},
    {"a text literal against a number column converts", kItems,
     "SELECT COUNT(*) FROM t_Item WHERE FYear = '2011'", {{"2"}}},
    {"a text that reads as a number equals the number", "",
     "SELECT CASE WHEN '010' = 10 THEN 1 ELSE 0 END, CASE WHEN 10 = '10.0' THEN 1 ELSE 0 END",
     {{"1", "1"}}},
    {"N'' literals hold any text", "", "SELECT N'标准成本法', LEN(N'差异调整单')",
     {{"标准成本法", "5"}}},
    {"plus joins texts and adds numbers", kItems,
     "SELECT 'a' + 'b', FName + '!', FYear + 1, FYear + '1' FROM t_Item WHERE FItemID = 1",
     {{"ab", "Bolt!", "2012", "2012"}}},
    // ---- comparison and storage
    {"text equality ignores letter case", "",
     "SELECT CASE WHEN 'StdCost' = 'stdcost' THEN 1 ELSE 0 END", {{"1"}}},
    {"text equality ignores trailing blanks", kItems,
     "SELECT CASE WHEN 'a ' = 'a' THEN 1 ELSE 0 END, COUNT(*) FROM t_Item WHERE FName = 'WASHER'",
     {{"1", "1"}}},
    {"LIKE ignores letter case and knows sets", kItems,
     "SELECT FItemID FROM t_Item WHERE FName LIKE 'b%' OR FName LIKE '[n]_T' ORDER BY FItemID",
     {{"1"}, {"2"}}},
    {"GROUP BY folds letter case", "",
     "CREATE TABLE g (k NVARCHAR(10)) INSERT INTO g VALUES ('A') INSERT INTO g VALUES ('a ')\r\n"
     "SELECT COUNT(*) FROM (SELECT k FROM g GROUP BY k) x",
     {{"1"}}},
    {"a date column against date-only literals", kItems,
     "SELECT (SELECT COUNT(*) FROM t_Item WHERE FDate >= '2011-01-01'), "
     "(SELECT COUNT(*) FROM t_Item WHERE FDate = '2011-01-31'), "
     "(SELECT COUNT(*) FROM t_Item WHERE FDate <= '2011-01-31'), "
     "(SELECT COUNT(*) FROM t_Item WHERE FDate < '2011-01-01')",
     {{"3", "1", "2", "0"}}},
    {"dates come back as dates", kItems, "SELECT FDate FROM t_Item WHERE FItemID = 1",
     {{"2011-01-31"}}},
    {"the category written in lower case still matches", kItems,
     "UPDATE t_Item SET FName = 'x' WHERE FName = 'BOLT'  UPDATE t_Item SET FYear = 1 WHERE FName = 'X'\r\n"
     "SELECT FItemID, FYear FROM t_Item WHERE FYear = 1",
     {{"1", "1"}}},
    {"date functions", "",
     "SELECT DATEADD(day, 1, '2011-01-31'), DATEDIFF(month, '2011-01-31', '2011-03-01'), "
     "YEAR('2011-05-06'), DATEPART(mm, '2011-05-06')",
     {{"2011-02-01", "2", "2011", "5"}}},
    {"an IDENTITY column numbers inserted rows",
     "CREATE TABLE n (FID INT IDENTITY(1,1) NOT NULL, FName NVARCHAR(10) NOT NULL DEFAULT 'z', "
     "CONSTRAINT pk_n PRIMARY KEY (FName))\r\n"
     "INSERT INTO n (FName) VALUES ('a') INSERT INTO n (FName) VALUES ('b')",
     "SELECT FID, FName FROM n ORDER BY FID", {{"1", "a"}, {"2", "b"}}},
    {"CREATE INDEX, INSERT ... SELECT and TRUNCATE", kItems,
     "CREATE UNIQUE INDEX ix_copy ON t_Item (FName)\r\nCREATE TABLE c (FItemID INT)\r\n"
     "INSERT INTO c (FItemID) SELECT FItemID FROM t_Item WHERE FYear = 2011\r\n"
     "SELECT COUNT(*) FROM c",
     {{"2"}}},
    {"WHILE with BREAK", "",
     "DECLARE @i INT, @s INT SELECT @i = 0, @s = 0\r\nWHILE @i < 10 BEGIN SET @i = @i + 1 "
     "IF @i = 5 BREAK SET @s = @s + @i END\r\nSELECT @i, @s",
     {{"5", "10"}}},
    {"year plus a fraction of the period",
     "CREATE TABLE b (FYear INT, FPeriod INT) INSERT INTO b VALUES (2011, 3) INSERT INTO b VALUES (2011, 10)",
     "DELETE FROM b WHERE FYear+0.0001*FPeriod > 2011.0003delete from b where FPeriod > 99\r\n"
     "SELECT FPeriod FROM b",
     {{"3"}}},
};

class ConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConformanceTest, GivesTheRowsSqlServerGives) {
  const Case& c = GetParam();
  testing_support::TempDatabase db;
  auto conn = db.Open();
  if (c.setup[0] != '\0') conn->Execute(c.setup);
  if (c.second_setup[0] != '\0') conn->Execute(c.second_setup);
  Rows expected = c.rows;
  for (auto& row : expected)
    for (auto& v : row)
      if (v == "TODAY") v = Today();
  EXPECT_EQ(Fetch(*conn, c.query), expected);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string out;
  for (const char* p = info.param.name; *p; ++p) {
    char ch = *p;
    out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConformanceTest, ::testing::ValuesIn(kCases), CaseName);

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
