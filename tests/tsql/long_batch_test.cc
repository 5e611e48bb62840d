// A long batch (the copies of a close send thousands of single-row inserts in one
// text) is parsed and run statement by statement. It must behave as any batch does:
// the same rows as its statements sent one at a time, nothing run when any part of it
// has a syntax error, the statements before a failing one done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

constexpr char kTable[] =
    "CREATE TABLE t_Copy (FID INT NOT NULL PRIMARY KEY, FName NVARCHAR(80) NULL, "
    "FQty DECIMAL(18,4) NULL, FRate FLOAT NULL, FDate DATETIME NULL, FNote VARCHAR(255) NULL)";

// Row `i`'s insert, its values varied the ways a copy's are.
std::string InsertOf(int i) {
  std::string qty = i % 7 == 0 ? "NULL" : std::to_string(i) + "." + std::to_string(i % 10000);
  std::string name =
      i % 5 == 0 ? "N'O''Brien " + std::to_string(i) + "'" : "'item " + std::to_string(i) + "'";
  return " insert into t_Copy(FID,FName,FQty,FRate,FDate,FNote)values(" + std::to_string(i) + "," +
         name + "," + qty + "," + (i % 3 ? "-" : "") + std::to_string(i) + "e-3," + "'2011-09-" +
         std::to_string(1 + i % 28) + "'," + (i % 4 ? "'note'" : "NULL") + ")";
}

std::vector<std::vector<std::string>> Rows(Connection& c, const std::string& sql) {
  auto rs = c.Execute(sql);
  std::vector<std::vector<std::string>> rows;
  while (!rs->IsEOF()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < rs->FieldCount(); ++i) {
      Variant v = rs->FieldValue(Variant(i));
      row.push_back(v.IsNull() ? "NULL" : v.ToString());
    }
    rows.push_back(row);
    rs->MoveNext();
  }
  return rows;
}

// The same table in two databases: one fed statement by statement, one with the batch.
struct TwoCopies {
  testing_support::TempDatabase one_db, whole_db;
  std::shared_ptr<Connection> one = one_db.Open();
  std::shared_ptr<Connection> whole = whole_db.Open();
  TwoCopies() {
    one->Execute(kTable);
    whole->Execute(kTable);
  }
};

constexpr char kAll[] = "SELECT FID, FName, FQty, FRate, FDate, FNote FROM t_Copy ORDER BY FID";

TEST(LongBatchTest, RunsAsItsStatementsSentOneByOne) {
  TwoCopies db;
  auto& one = db.one;
  auto& whole = db.whole;
  // Variables, a condition, an update and a query among the inserts.
  std::vector<std::string> statements = {" DECLARE @n INT SET @n = 3"};
  for (int i = 1; i <= 600; ++i) {
    statements.push_back(InsertOf(i));
    if (i == 300) statements.push_back(" update t_Copy set FQty = FQty * @n where FID < 10");
    if (i == 400) statements.push_back(" IF @n > 2 delete from t_Copy where FID = 5");
  }
  std::string batch;
  for (const auto& s : statements) batch += s;
  ASSERT_GT(batch.size(), 32u * 1024);  // long enough to be run statement by statement
  batch += " SELECT count(*) FROM t_Copy";

  // One by one: the variable is one statement's, so it goes with the statements using it.
  for (const auto& s : statements) {
    if (s.find("@n") != std::string::npos) {
      one->Execute(" DECLARE @n INT SET @n = 3" + (s.find("DECLARE") == 1 ? "" : s));
    } else {
      one->Execute(s);
    }
  }
  int32_t affected = 0;
  auto counted = whole->Execute(batch, &affected);
  EXPECT_EQ(counted->FieldValue(Variant(0)).ToLong(), 599);
  EXPECT_EQ(Rows(*whole, kAll), Rows(*one, kAll));
}

// Inserts that look alike but for details the engine text must keep: the spelling of
// the table and its columns, quoting, values of every literal kind, signs, date-like
// strings, more than one row, values that are not literals.
std::vector<std::string> MixedInserts() {
  const std::vector<std::string> forms = {
      " insert into t_Copy(FID,FName,FQty)values({i},'a{i}',{i}.25)",
      " INSERT INTO t_Copy (FID, FName, FQty) VALUES ({i}, 'b''{i}', -{i}.5)",
      " insert t_Copy(FID,FName,FNote)values({i},N'æ å{i}','')",
      " insert into dbo.t_Copy(FID,[FName],FRate)values({i},NULL,{i}E2)",
      " insert into [t_Copy](FID,FDate,FNote)values({i},'2011-09-{d}','2011-09-{d}')",
      " insert into t_copy(fid,fqty,frate)values({i},-0.{i},+{i})",
      " insert into t_Copy(FID,FQty)values({i},{i}*2)",
      " insert into t_Copy(FID,FName)values({i},'x'),({i}000000,'y')",
      " insert into t_Copy(FID,FNote)values({i},'VALUES ({i})')",
  };
  std::vector<std::string> out;
  for (int i = 1; i <= 720; ++i) {
    std::string s = forms[static_cast<size_t>(i) % forms.size()];
    for (size_t at; (at = s.find("{i}")) != std::string::npos;) s.replace(at, 3, std::to_string(i));
    for (size_t at; (at = s.find("{d}")) != std::string::npos;)
      s.replace(at, 3, (i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28));
    out.push_back(s);
  }
  return out;
}

TEST(LongBatchTest, EachInsertReachesTheEngineAsWhenSentAlone) {
  TwoCopies db;
  auto& one = db.one;
  auto& whole = db.whole;
  const std::vector<std::string> statements = MixedInserts();
  std::vector<std::string> ran;
  SetTraceSink([&](const TraceEvent& e) { ran.insert(ran.end(), e.ran.begin(), e.ran.end()); });
  for (const auto& s : statements) one->Execute(s);
  std::vector<std::string> alone;
  alone.swap(ran);
  std::string batch;
  for (const auto& s : statements) batch += s;
  ASSERT_GT(batch.size(), 32u * 1024);
  whole->Execute(batch);
  SetTraceSink(nullptr);
  EXPECT_EQ(ran, alone);
  EXPECT_EQ(Rows(*whole, kAll), Rows(*one, kAll));
}

TEST(LongBatchTest, ASyntaxErrorAnywhereRunsNothing) {
  testing_support::TempDatabase db;
  auto c = db.Open();
  c->Execute(kTable);
  std::string batch;
  for (int i = 1; i <= 600; ++i) batch += InsertOf(i);
  batch += " insert into t_Copy(FID) values(";
  try {
    c->Execute(batch);
    FAIL() << "the broken batch ran";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 102);
  }
  EXPECT_TRUE(Rows(*c, kAll).empty());
}

TEST(LongBatchTest, StatementsBeforeAFailingOneStayDone) {
  testing_support::TempDatabase db;
  auto c = db.Open();
  c->Execute(kTable);
  std::string batch;
  for (int i = 1; i <= 600; ++i) batch += InsertOf(i == 450 ? 449 : i);  // a duplicate key
  try {
    c->Execute(batch);
    FAIL() << "the duplicate key was accepted";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 2627);
  }
  EXPECT_EQ(Rows(*c, "SELECT count(*), max(FID) FROM t_Copy"),
            (std::vector<std::vector<std::string>>{{"449", "449"}}));
}

}  // namespace
}  // namespace rt::data
