// The embedded engine rounds a value written into a decimal column through its store
// function, and leaves the function out where the target column's declared type makes
// it idle. The declared types come from a per-connection cache of the schema: a table
// dropped and made again with other types within one connection must be written by its
// new types at the next batch, the same batch text included (translations are cached).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "runtime/data/sqlite/functions.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

std::string Value(Connection& c, const std::string& sql) {
  auto rs = c.Execute(sql);
  if (rs->IsEOF()) return "<none>";
  Variant v = rs->FieldValue(Variant(int32_t{0}));
  return v.IsNull() ? "NULL" : v.ToString();
}

// The engine statements a batch ran.
std::vector<std::string> Ran(Connection& c, const std::string& batch) {
  std::vector<std::string> ran;
  SetTraceSink([&](const TraceEvent& e) { ran.insert(ran.end(), e.ran.begin(), e.ran.end()); });
  try {
    c.Execute(batch);
  } catch (...) {
    SetTraceSink(nullptr);
    throw;
  }
  SetTraceSink(nullptr);
  return ran;
}

bool CallsStore(const std::vector<std::string>& ran) {
  for (const auto& s : ran)
    if (s.find("tsql_store(") != std::string::npos) return true;
  return false;
}

struct Case {
  const char* table;     // the target's column d, made anew before each case
  const char* batch;     // writes d; the same text in several cases
  const char* expected;  // d afterwards
  bool stores;           // whether the store function is called
};

TEST(StoreSchemaTest, ATableMadeAgainIsWrittenByItsNewTypes) {
  testing_support::TempDatabase db;
  auto c = db.Open();
  c->Execute("CREATE TABLE s (v DECIMAL(10,4), n INT)");
  c->Execute("INSERT INTO s (v, n) VALUES (1.2345, 7)");
  constexpr char kQuery[] = "INSERT INTO t (d) SELECT v FROM s";
  constexpr char kWhole[] = "INSERT INTO t (d) SELECT n FROM s";  // an INT column
  constexpr char kExpr[] = "DECLARE @x DECIMAL(10,4) SET @x = 1.2345 INSERT INTO t (d) SELECT @x";
  constexpr char kSet[] = "DECLARE @x DECIMAL(10,4) SET @x = 1.2345 UPDATE t SET d = @x";
  const Case cases[] = {
      // A narrower scale rounds; a wider one takes the column's value as it is.
      {"CREATE TABLE t (d DECIMAL(10,2))", kQuery, "1.23", true},
      {"CREATE TABLE t (d DECIMAL(12,4))", kQuery, "1.2345", false},
      {"CREATE TABLE t (d DECIMAL(10,1))", kQuery, "1.2", true},
      {"CREATE TABLE t (d FLOAT)", kQuery, "1.2345", false},
      {"CREATE TABLE t (d NVARCHAR(20))", kQuery, "1.2345", false},
      {"CREATE TABLE t (d MONEY)", kQuery, "1.2345", true},
      {"CREATE TABLE t (d DECIMAL(3,3))", kQuery, "<8115>", true},
      {"CREATE TABLE t (d DECIMAL(10,2))", kWhole, "7", false},
      // Values that are not a column's.
      {"CREATE TABLE t (d DECIMAL(10,2))", kExpr, "1.23", true},
      {"CREATE TABLE t (d FLOAT)", kExpr, "1.2345", false},
      {"CREATE TABLE t (d DECIMAL(10,3))", kExpr, "1.235", true},
      {"CREATE TABLE t (d DECIMAL(10,2))", kSet, "1.23", true},
      {"CREATE TABLE t (d FLOAT)", kSet, "1.2345", false},
      {"CREATE TABLE t (d DECIMAL(10,1))", kSet, "1.2", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.table) + " / " + k.batch);
    c->Execute("IF OBJECT_ID('t') IS NOT NULL DROP TABLE t");
    c->Execute(k.table);
    if (std::string(k.batch).find("UPDATE") != std::string::npos)
      c->Execute("INSERT INTO t (d) VALUES (0)");
    std::string got;
    std::vector<std::string> ran;
    try {
      ran = Ran(*c, k.batch);
      got = Value(*c, "SELECT d FROM t");
    } catch (const ComError& e) {
      got = "<" + std::to_string(e.Number()) + ">";
    }
    EXPECT_EQ(got, k.expected);
    if (got[0] != '<') {
      EXPECT_EQ(CallsStore(ran), k.stores);
    }
  }
}

TEST(StoreSchemaTest, AHashTableMadeAgainIsWrittenByItsNewTypes) {
  testing_support::TempDatabase db;
  auto c = db.Open();
  constexpr char kWrite[] =
      "DECLARE @x DECIMAL(10,4) SET @x = 2.5555 INSERT INTO #t (d) SELECT @x";
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE TABLE #t (d DECIMAL(10,2))", "2.56"},
      {"CREATE TABLE #t (d FLOAT)", "2.5555"},
      {"CREATE TABLE #t (d DECIMAL(10,3))", "2.556"},
  };
  for (const auto& [table, expected] : cases) {
    SCOPED_TRACE(table);
    c->Execute("IF OBJECT_ID('tempdb..#t') IS NOT NULL DROP TABLE #t");
    c->Execute(table);
    c->Execute(kWrite);
    EXPECT_EQ(Value(*c, "SELECT d FROM #t"), expected);
  }
  // Made and written in one batch.
  c->Execute("DROP TABLE #t");
  c->Execute(std::string("CREATE TABLE #t (d DECIMAL(10,1)) ") + kWrite);
  EXPECT_EQ(Value(*c, "SELECT d FROM #t"), "2.6");
}

TEST(StoreSchemaTest, ALiteralHoldingTheMarkBytesIsWrittenAsItIs) {
  testing_support::TempDatabase db;
  auto c = db.Open();
  c->Execute("CREATE TABLE t (d DECIMAL(10,2), note NVARCHAR(40))");
  c->Execute("CREATE TABLE #n (note NVARCHAR(40))");
  c->Execute("INSERT INTO t (d, note) VALUES (0, '')");
  const std::string note = std::string("a\x01") + "b\x02c\x03d\x04e\x05f\x06g";
  c->Execute("DECLARE @x DECIMAL(10,4) SET @x = 1.2345 UPDATE t SET d = @x, note = '" + note +
             "' INSERT INTO #n (note) SELECT note FROM t WHERE note = '" + note + "'");
  EXPECT_EQ(Value(*c, "SELECT d FROM t"), "1.23");
  EXPECT_EQ(Value(*c, "SELECT note FROM t"), note);
  EXPECT_EQ(Value(*c, "SELECT note FROM #n"), note);
}

// What SQLite stores for a real in a text column is printf's "%.15g": the store function
// keeps a real as it is when that text is a plain decimal that fits the column.
bool PrintedFits(double v, int scale, int whole) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string t = buf;
  if (t.find_first_of("eEn") != std::string::npos) return false;  // exponent, inf, nan
  if (t[0] == '-') t.erase(0, 1);
  size_t dot = t.find('.');
  std::string int_part = t.substr(0, dot);
  int places = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
  int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size()));
  return static_cast<int>(int_part.size()) <= whole && places <= scale;
}

TEST(StoreSchemaTest, ARealFitsADecimalColumnAsItsPrintedTextDoes) {
  std::mt19937_64 rng(20261214);
  std::vector<double> values = {0.0,   -0.0,  1.0,    0.1,      0.3 - 0.1 - 0.2, 1e-4, 2e-4,
                                0.001, 1e15,  9.9e14, 99.995,   1.005,           0.125,
                                1e-5,  123456.1234567891, 999999999999999.9};
  std::uniform_int_distribution<int64_t> mantissa(-99999999999, 99999999999);
  std::uniform_int_distribution<int> places(0, 12);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 10000; ++i) {
    // Decimals as arithmetic leaves them: a quotient by a power of ten, sums and
    // products of such, and plain random doubles.
    double d = static_cast<double>(mantissa(rng)) / std::pow(10.0, places(rng));
    values.push_back(d);
    values.push_back(d * 1.5);
    values.push_back(d + 0.1);
    values.push_back(any(rng));
    values.push_back(std::nextafter(d, 1e300));
  }
  int mismatches = 0;
  for (double v : values) {
    for (int scale : {0, 2, 4, 6, 10, 15}) {
      for (int whole : {0, 3, 13, 18, 28}) {
        bool expected = PrintedFits(v, scale, whole);
        if (sqlite::RealFitsDecimal(v, scale, whole) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "value " << v << " scale " << scale << " whole " << whole
                        << ": expected " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace rt::data
