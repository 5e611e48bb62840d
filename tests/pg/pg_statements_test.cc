// Statements that come back on a PostgreSQL connection are prepared on the server
// and from then on executed: they must give what their texts with the values written
// in give, whatever the kind of each value, and survive a table changed under them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

class PgStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R7M_REQUIRE_PG();
    db_ = std::make_unique<pg_testing::PgDatabase>();
    db_->Open()->Execute(
        "CREATE TABLE t (k INT NOT NULL PRIMARY KEY, v NVARCHAR(10), amount DECIMAL(38,10))");
    db_->Open()->Execute("INSERT INTO t VALUES (1, N'Abc', 2.5)");
  }

  // `sql` run with one marker value of the given type, on a connection of the pool.
  std::string Run(const std::string& sql, AdoType type, const Variant& value) {
    auto c = db_->Open();
    auto cmd = Command::Create();
    cmd->SetActiveConnection(Variant(ObjectPtr(c)));
    cmd->command_text = sql;
    cmd->GetParameters().Append(cmd->CreateParameter("", type, kParamInput, 40, value));
    Variant v = cmd->Execute()->FieldValue(Variant(0));
    return v.IsNull() ? "NULL" : v.ToString();
  }

  int32_t PreparedCount() {
    return db_->Open()
        ->Execute("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'r7m_p%'")
        ->FieldValue(Variant(0))
        .ToLong();
  }

  std::unique_ptr<pg_testing::PgDatabase> db_;
};

struct ValueCase {
  const char* what;
  const char* sql;
  AdoType type;
  Variant value;
  const char* expected;
};

TEST_F(PgStatementsTest, APreparedStatementGivesWhatItsTextGivesForEveryKindOfValue) {
  const ValueCase cases[] = {
      {"a text against citext ignores case", "SELECT COUNT(*) FROM t WHERE v = ?", kAdVarWChar,
       Variant("ABC"), "1"},
      {"a text against a number column is that number", "SELECT COUNT(*) FROM t WHERE k = ?",
       kAdVarWChar, Variant("1"), "1"},
      {"an integer divides as an integer", "SELECT ? / 2", kAdInteger, Variant(int32_t{7}), "3"},
      {"a double divides exactly", "SELECT ? / 2", kAdDouble, Variant(7.0), "3.5"},
      {"a negative integer", "SELECT ? * 2", kAdInteger, Variant(int32_t{-5}), "-10"},
      {"an integer beyond four bytes", "SELECT ? + 1", kAdBigInt, Variant::FromInt64(3000000000LL),
       "3000000001"},
      {"every digit of a decimal", "SELECT amount + ? FROM t", kAdDecimal,
       Variant(*Decimal::Parse("12345678901234567.1234567891")), "12345678901234569.6234567891"},
      {"NULL takes the type of its place", "SELECT COALESCE(?, v) FROM t", kAdVarWChar,
       Variant::Null(), "Abc"},
      {"a quote in a text", "SELECT COUNT(*) FROM t WHERE v <> ?", kAdVarWChar, Variant("O'B"),
       "1"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first runs go as texts; from the third on the statement is prepared.
    for (int run = 0; run < 4; ++run) EXPECT_EQ(Run(c.sql, c.type, c.value), c.expected) << run;
  }
  EXPECT_GE(PreparedCount(), 8);
}

// A column added to a table that a prepared statement reads changes what the
// statement gives; the server refuses the old plan and the text runs instead.
TEST_F(PgStatementsTest, ATableChangedUnderAPreparedStatementIsReadAsItIsNow) {
  auto columns = [&] {
    auto c = db_->Open();
    auto cmd = Command::Create();
    cmd->SetActiveConnection(Variant(ObjectPtr(c)));
    cmd->command_text = "SELECT * FROM t WHERE k = ?";
    cmd->GetParameters().Append(
        cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(int32_t{1})));
    return cmd->Execute()->FieldCount();
  };
  for (int run = 0; run < 3; ++run) EXPECT_EQ(columns(), 3);
  ASSERT_GE(PreparedCount(), 1);
  db_->Open()->Execute("ALTER TABLE t ADD w INT NULL");
  EXPECT_EQ(columns(), 4);
  EXPECT_EQ(columns(), 4);
  // Inside a transaction too, where the refused statement must not spoil it.
  host::RunTransactional([&] {
    db_->Open()->Execute("INSERT INTO t (k) VALUES (2)");
    db_->Open()->Execute("ALTER TABLE t ADD x INT NULL");
    EXPECT_EQ(columns(), 5);
    host::SetComplete();
  });
  EXPECT_EQ(db_->Open()->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 2);
}

// A table made again with another type in a column that a prepared statement compares
// with its value: the parameter's type was fixed when the statement was prepared, so
// the server refuses it, and the text runs instead.
TEST_F(PgStatementsTest, ATableMadeAgainWithOtherColumnTypesIsReadAsItIsNow) {
  const char* sql = "SELECT COUNT(*) FROM t WHERE v = ?";
  for (int run = 0; run < 3; ++run) EXPECT_EQ(Run(sql, kAdVarWChar, Variant("abc")), "1");
  ASSERT_GE(PreparedCount(), 1);
  db_->Open()->Execute("DROP TABLE t");
  db_->Open()->Execute("CREATE TABLE t (k INT NOT NULL PRIMARY KEY, v INT, amount INT)");
  db_->Open()->Execute("INSERT INTO t VALUES (1, 7, 2)");
  for (int run = 0; run < 2; ++run) EXPECT_EQ(Run(sql, kAdVarWChar, Variant("7")), "1");
}

// A connection that has run many texts once each (values written into them) still
// prepares a statement that then comes back.
TEST_F(PgStatementsTest, ManyTextsRunOnceLeaveRoomForAStatementThatComesBack) {
  for (int i = 0; i < 2100; ++i) db_->Open()->Execute("SELECT " + std::to_string(i));
  const int32_t before = PreparedCount();
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(Run("SELECT COUNT(*) FROM t WHERE k = ?", kAdInteger, Variant(int32_t{1})), "1");
  }
  EXPECT_EQ(PreparedCount(), before + 1);
}

// The statement that takes the transaction's lock goes with the first statement; when
// that one fails, the lock goes with the next, so the transaction still holds it.
TEST_F(PgStatementsTest, AFailedFirstStatementLeavesTheTransactionItsLock) {
  auto advisory_locks = [&] {
    int32_t count = -1;
    // Another session, outside the transaction, looks at the server's locks on this
    // test's database (tests running beside it hold locks on databases of their own).
    std::thread([&] {
      count = db_->Open()
                  ->Execute(
                      "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND [database] = "
                      "(SELECT oid FROM pg_database WHERE datname = '" +
                      db_->Name() + "')")
                  ->FieldValue(Variant(0))
                  .ToLong();
    }).join();
    return count;
  };
  host::RunTransactional([&] {
    auto c = db_->Open();
    EXPECT_THROW(c->Execute("INSERT INTO t (k) VALUES (1)"), ComError);
    c->Execute("INSERT INTO t (k) VALUES (3)");
    EXPECT_EQ(advisory_locks(), 1);
    host::SetComplete();
  });
  EXPECT_EQ(advisory_locks(), 0);
  EXPECT_EQ(db_->Open()->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 2);
}

}  // namespace
}  // namespace rt::data
