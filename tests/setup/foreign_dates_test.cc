// Dates that another client wrote into an account set, in the ISO forms such clients
// use ('2026-04-01', '2026-04-01T10:00', '2026-04-01 10:00:00.5'), compare as the
// dates they stand for with the library's own literals, on every engine: the client
// writes past the data layer (SQLite's C API, PostgreSQL's own SQL), the library reads
// through it. On SQLite the date column's index still serves a range of dates.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "runtime/data/sqlite/functions.h"
#include "suite/setup/installer.h"
#include "tests/fixture/pg_database.h"
#include "tests/setup/setup_test_support.h"

namespace suite::setup {
namespace {

// A stock bill as another client writes it: its id and its date's text.
struct ForeignBill {
  int id;
  const char* date;
};

// Relative to the library's literal '2026-04-01T10:00:00' (the form SqlDateText
// writes), in the order ORDER BY FDate must give.
const std::vector<ForeignBill> kBills = {
    {1, "2026-03-31 23:59:59.999"},  // before the day
    {2, "2026-04-01"},               // the day alone: its midnight
    {3, "2026-04-01T10:00"},         // = the literal, 'T' and no seconds
    {4, "2026-04-01 10:00:00.5"},    // half a second after it
    {5, "2026-04-02"},               // the next day
};

// Rows the library finds for a condition on ICStockBill, as their ids in date order.
std::string IdsWhere(rt::data::Connection& connection, const std::string& condition) {
  auto rs = connection.Execute("SELECT FInterID FROM ICStockBill WHERE " + condition +
                               " ORDER BY FDate, FInterID");
  std::string ids;
  for (; rs && !rs->IsEOF(); rs->MoveNext())
    ids += (ids.empty() ? "" : ",") + rs->FieldValue(rt::Variant(int32_t{0})).ToString();
  return ids;
}

// One engine's account set with the foreign bills in it.
class ForeignDates : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      if (rt::data::pg_testing::ClusterConnectionText().empty())
        GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
      pg_ = std::make_unique<rt::data::pg_testing::PgDatabase>();
      InstallSuiteDatabase(pg_->ConnectionText());
      for (const auto& b : kBills)
        pg_->RunNative(
            "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (" +
            std::to_string(b.id) + ", 1, '" + b.date + "', 7)");
      connection_ = pg_->Open();
    } else {
      file_ = std::make_unique<testing::TempDatabase>("foreign_dates.db");
      InstallSuiteDatabase(file_->ConnectionString());
      ForeignSqlite([](sqlite3* db) {
        for (const auto& b : kBills) {
          std::string sql =
              "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) "
              "VALUES (" +
              std::to_string(b.id) + ", 1, '" + b.date + "', 7)";
          ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
              << sqlite3_errmsg(db);
        }
      });
      connection_ = file_->Open();
    }
  }

  // Runs `body` on a plain SQLite connection to the account set, with the account
  // set's collations and functions as the loadable extension gives them.
  template <class F>
  void ForeignSqlite(F&& body) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_->Path().c_str(), &db), SQLITE_OK);
    rt::data::sqlite::RegisterTsqlFunctions(db);
    body(db);
    sqlite3_close(db);
  }

  std::unique_ptr<rt::data::pg_testing::PgDatabase> pg_;
  std::unique_ptr<testing::TempDatabase> file_;
  std::shared_ptr<rt::data::Connection> connection_;
};

TEST_P(ForeignDates, ADayAloneIsOutsideTheMonthBeforeIt) {
  // March 2026 as the period checks write it: from its first day up to the next
  // period's first day. The bill of 1 April written as '2026-04-01' is not in it.
  EXPECT_EQ(IdsWhere(*connection_,
                     "FVchInterID > 0 AND FDate >= '2026-03-01T00:00:00' AND "
                     "FDate < '2026-04-01T00:00:00'"),
            "1");
  EXPECT_EQ(
      IdsWhere(*connection_, "FDate >= '2026-04-01T00:00:00' AND FDate < '2026-05-01T00:00:00'"),
      "2,3,4,5");
  // The same bounds read from the calendar: its end is the last day's midnight.
  EXPECT_EQ(IdsWhere(*connection_,
                     "FDate >= (SELECT FPeriodStart FROM t_PeriodDate WHERE FYear = 2026 AND "
                     "FPeriod = 3) AND FDate < (SELECT DATEADD(day, 1, FPeriodEnd) FROM "
                     "t_PeriodDate WHERE FYear = 2026 AND FPeriod = 3)"),
            "1");
}

TEST_P(ForeignDates, EveryFormComparesWithTheLibrarysLiteral) {
  struct Case {
    const char* condition;
    const char* ids;
  };
  const Case cases[] = {
      {"FDate = '2026-04-01T10:00:00'", "3"},
      {"FDate = '2026-04-01'", "2"},
      {"FDate = '2026-04-01T10:00:00.500'", "4"},
      {"FDate < '2026-04-01T10:00:00'", "1,2"},
      {"FDate > '2026-04-01T10:00:00'", "4,5"},
      {"FDate BETWEEN '2026-04-01T00:00:00' AND '2026-04-01T10:00:00'", "2,3"},
      {"FDate BETWEEN '2026-04-01' AND '2026-04-01 23:59:59'", "2,3,4"},
      {"FDate IN ('2026-04-01T00:00:00', '2026-04-02T00:00:00')", "2,5"},
      {"1 = 1", "1,2,3,4,5"},  // ORDER BY FDate
  };
  for (const auto& c : cases) EXPECT_EQ(IdsWhere(*connection_, c.condition), c.ids) << c.condition;
}

TEST_P(ForeignDates, APlainClientComparesAndUsesTheDateIndex) {
  if (GetParam()) GTEST_SKIP() << "PostgreSQL keeps dates as timestamps whatever their text";
  ForeignSqlite([](sqlite3* db) {
    auto column = [&](const std::string& sql) {
      std::string out;
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
          << sqlite3_errmsg(db);
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, sqlite3_column_count(st) - 1);
        out +=
            std::string(out.empty() ? "" : "|") + (text ? reinterpret_cast<const char*>(text) : "");
      }
      sqlite3_finalize(st);
      return out;
    };
    // The client's own literals in its own forms, against the library's stored form.
    const std::string range =
        "FROM ICStockBill WHERE FDate >= '2026-04-01' AND FDate < '2026-04-01 10:00:00.1'";
    EXPECT_EQ(column("SELECT FInterID " + range + " ORDER BY FDate"), "2|3");
    EXPECT_EQ(column("SELECT FInterID FROM ICStockBill WHERE FDate = '2026-04-01 00:00'"), "2");
    EXPECT_NE(column("EXPLAIN QUERY PLAN SELECT FInterID " + range).find("ix_ICStockBill_Date"),
              std::string::npos);
    EXPECT_EQ(column("PRAGMA integrity_check"), "ok");
  });
}

INSTANTIATE_TEST_SUITE_P(Engines, ForeignDates, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace suite::setup
