// The SQLite connection runs single-row inserts of literals through one prepared
// statement per shape, the literals bound as parameters. What it stores must be what
// SQLite stores for the literal text itself: the same value to the bit and the same
// storage class, in columns of every affinity.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/sqlite/database.h"
#include "tests/data/test_db.h"

namespace rt::data::sqlite {
namespace {

constexpr char kColumns[] =
    "(k INTEGER PRIMARY KEY, i INTEGER, r REAL, n NUMERIC, d DECIMAL(18,4), t TEXT, b BLOB, "
    "x)";

std::string Row(int key, const std::string& literal) {
  std::string row = "(" + std::to_string(key);
  for (int c = 0; c < 7; ++c) row += ", " + literal;
  return row + ")";
}

std::string Insert(const std::string& table, const std::string& rows) {
  return "INSERT INTO " + table + " (k, i, r, n, d, t, b, x) VALUES " + rows;
}

// Rows of `a` and `b` that differ in value or storage class, by key.
int64_t Differences(Database& db) {
  std::string differs;
  for (const char* c : {"i", "r", "n", "d", "t", "b", "x"}) {
    if (!differs.empty()) differs += " OR ";
    differs +=
        std::string("a.") + c + " IS NOT b." + c + " OR typeof(a." + c + ") <> typeof(b." + c + ")";
  }
  auto rows = db.Run(
      "SELECT (SELECT count(*) FROM a) - (SELECT count(*) FROM b) + (SELECT "
      "count(*) FROM a JOIN b USING (k) WHERE " +
          differs + ")",
      {}, true);
  return std::get<int64_t>(rows.rows.at(0).at(0));
}

class InsertLiteralsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Database::Open(temp_.Path());
    db_->ExecScript(std::string("CREATE TABLE a ") + kColumns + "; CREATE TABLE b " + kColumns);
  }
  // The literal text as SQLite reads it (into a) and through Run (into b).
  void Both(const std::string& rows_a, const std::string& rows_b) {
    db_->ExecScript(Insert("a", rows_a));
    auto done = db_->Run(Insert("b", rows_b), {}, false);
    EXPECT_GT(done.changes, 0);
  }

  testing_support::TempDatabase temp_;
  std::unique_ptr<Database> db_;
};

TEST_F(InsertLiteralsTest, StoresWhatTheLiteralTextStores) {
  const std::vector<std::string> literals = {"0",
                                             "-1",
                                             "007",
                                             "+4",
                                             "- -3",
                                             "123456789012345678",
                                             "1234567890123456789",
                                             "9223372036854775807",
                                             "9223372036854775808",
                                             "-9223372036854775808",
                                             "99999999999999999999",
                                             "1.5",
                                             "-0.1",
                                             "0.1",
                                             "5.",
                                             ".5",
                                             "2.0",
                                             "1e308",
                                             "1e400",
                                             "2.5E-3",
                                             "3.14159265358979323846",
                                             "123456.78901234567",
                                             "0.30000000000000004",
                                             "'text'",
                                             "'it''s'",
                                             "''",
                                             "'1.5'",
                                             "' 12 '",
                                             "'2011-09-01'",
                                             "'-- not a comment'",
                                             "' VALUES (1)'",
                                             "NULL",
                                             "0x1F",
                                             "X'00FF'"};
  int key = 0;
  for (const auto& literal : literals) {
    SCOPED_TRACE(literal);
    Both(Row(key, literal), Row(key, literal));
    ++key;
  }
  EXPECT_EQ(Differences(*db_), 0);
}

TEST_F(InsertLiteralsTest, RandomDecimalsConvertToTheSameDoubles) {
  // Between 1 and 20 significant digits, up to 22 decimals, exponents now and then:
  // the values where rounding a decimal text to a double can go either way.
  std::mt19937_64 random(20111001);
  int key = 0;
  db_->ExecScript("BEGIN");
  for (int i = 0; i < 20000; ++i) {
    int digits = 1 + static_cast<int>(random() % 20);
    std::string text;
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    size_t point = random() % (text.size() + 1);
    text.insert(point, ".");
    if (random() % 8 == 0) text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
    if (random() % 2) text = "-" + text;
    if (text == "." || text == "-.") continue;
    db_->ExecScript(Insert("a", Row(key, text)));
    db_->Run(Insert("b", Row(key, text)), {}, false);
    ++key;
  }
  db_->ExecScript("COMMIT");
  EXPECT_EQ(Differences(*db_), 0);
}

TEST_F(InsertLiteralsTest, LeavesOtherInsertsAsWritten) {
  // Several rows, expressions, and a query: the same result as SQLite's own reading.
  Both(Row(1, "'a'") + ", " + Row(2, "2.5"), Row(1, "'a'") + ", " + Row(2, "2.5"));
  Both(Row(3, "1 + 2"), Row(3, "1 + 2"));
  Both(Row(4, "abs(-7)"), Row(4, "abs(-7)"));
  db_->ExecScript("INSERT INTO a SELECT k + 10, i, r, n, d, t, b, x FROM a WHERE k < 5");
  db_->Run("INSERT INTO b SELECT k + 10, i, r, n, d, t, b, x FROM b WHERE k < 5", {}, false);
  EXPECT_EQ(Differences(*db_), 0);
}

TEST_F(InsertLiteralsTest, ErrorsAreTheLiteralStatementsOwn) {
  db_->Run(Insert("b", Row(1, "1")), {}, false);
  try {
    db_->Run(Insert("b", Row(1, "2")), {}, false);
    FAIL() << "a duplicate key was accepted";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 2627);
  }
  try {
    db_->Run("INSERT INTO missing (k) VALUES (1)", {}, false);
    FAIL() << "a missing table was accepted";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 208);
  }
  // The failures left the statement usable: the next row of the same shape goes in.
  db_->Run(Insert("b", Row(2, "3")), {}, false);
  auto rows = db_->Run("SELECT count(*) FROM b", {}, true);
  EXPECT_EQ(std::get<int64_t>(rows.rows.at(0).at(0)), 2);
}

}  // namespace
}  // namespace rt::data::sqlite
