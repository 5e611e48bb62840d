// Change tracking of a transaction (Connection::RecordChanges): the rows inserted,
// updated and deleted per table, whichever connection of the transaction wrote them,
// the same whether the transaction then commits or rolls back. The counts are of
// content on SQLite and on PostgreSQL (R7M_PG_CONNECT), checked here against a
// comparison of the tables' rows before and after. On PostgreSQL a table made by the
// transaction is counted from the server's statistics, as row operations.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/provider.h"
#include "runtime/host/transaction.h"
#include "tests/data/test_db.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

using Counts = std::map<std::string, std::array<int64_t, 3>>;  // lower-case table -> i, u, d

Counts ToCounts(const ChangeReport& report) {
  Counts counts;
  for (const TableChanges& t : report.tables) {
    std::string name = t.table;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    counts[name] = {t.inserted, t.updated, t.deleted};
  }
  return counts;
}

// Every row of the two tables, in order: equal texts, equal content.
std::string Content(Connection& c) {
  std::string text;
  for (const char* sql : {"SELECT ID, Name, Qty FROM Items ORDER BY ID",
                          "SELECT Txt FROM Notes ORDER BY Txt"}) {
    auto rs = c.Execute(sql);
    for (const auto& row : rs->Rows()) {
      for (const auto& v : row) text += (v.IsNull() ? "<null>" : v.ToString()) + "|";
      text += "\n";
    }
  }
  return text;
}

struct Case {
  const char* name;
  const char* batch;  // run by a second connection of the recorded transaction
  Counts content;     // what differs afterwards
};

const Case kCases[] = {
    {"InsertUpdateDelete",
     "INSERT INTO Items VALUES (4, 'd', 40); UPDATE Items SET Qty = 11 WHERE ID = 1; "
     "DELETE FROM Items WHERE ID = 3; INSERT INTO Notes VALUES ('n')",
     {{"items", {1, 1, 1}}, {"notes", {1, 0, 0}}}},
    {"UpdateThatWritesTheSameValues", "UPDATE Items SET Qty = Qty, Name = Name", {}},
    {"UpdatedAndSetBack",
     "UPDATE Items SET Qty = 99 WHERE ID = 2; UPDATE Items SET Qty = 20 WHERE ID = 2", {}},
    {"UpdatedTwice",
     "UPDATE Items SET Qty = 99 WHERE ID = 2; UPDATE Items SET Name = 'z' WHERE ID = 2",
     {{"items", {0, 1, 0}}}},
    {"SetToNullAndToAnEmptyText",
     "UPDATE Items SET Name = NULL WHERE ID = 1; UPDATE Items SET Name = '' WHERE ID = 2",
     {{"items", {0, 2, 0}}}},
    {"InsertedThenDeleted", "INSERT INTO Items VALUES (5, 'e', 50); DELETE FROM Items WHERE ID = 5",
     {}},
    {"UpdatedThenDeleted",
     "UPDATE Items SET Qty = 0 WHERE ID = 1; DELETE FROM Items WHERE ID = 1",
     {{"items", {0, 0, 1}}}},
    {"EveryRowDeleted", "DELETE FROM Items", {{"items", {0, 0, 3}}}},
    {"TableEmptiedByTruncate", "TRUNCATE TABLE Items", {{"items", {0, 0, 3}}}},
    // Notes has no key: a row whose text changes is one gone and one come.
    {"RowOfATableWithoutKey",
     "INSERT INTO Notes VALUES ('p'); INSERT INTO Notes VALUES ('p'); "
     "UPDATE Notes SET Txt = 'q' WHERE Txt = 'p'",
     {{"notes", {2, 0, 0}}}},
    {"TemporaryTablesAreNotCounted",
     "CREATE TABLE #Work (X INT); INSERT INTO #Work VALUES (1); UPDATE #Work SET X = 2; "
     "INSERT INTO Notes SELECT 'w' FROM #Work",
     {{"notes", {1, 0, 0}}}},
};

class ChangeTrackingTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (OnPostgres()) {
      if (pg_testing::ClusterConnectionText().empty()) GTEST_SKIP() << "R7M_PG_CONNECT is not set";
      pg_ = std::make_unique<pg_testing::PgDatabase>();
      text_ = pg_->ConnectionText();
    } else {
      text_ = file_.ConnectionText();
    }
    auto c = Open();
    c->Execute("CREATE TABLE Items (ID INT NOT NULL PRIMARY KEY, Name NVARCHAR(10), Qty INT)");
    c->Execute("CREATE TABLE Notes (Txt NVARCHAR(10))");
  }
  void Reset() {
    auto c = Open();
    c->Execute("DELETE FROM Items; DELETE FROM Notes");
    c->Execute("INSERT INTO Items VALUES (1, 'a', 10); INSERT INTO Items VALUES (2, 'b', 20); "
               "INSERT INTO Items VALUES (3, 'c', 30)");
  }
  bool OnPostgres() const { return std::string(GetParam()) == "postgres"; }
  std::shared_ptr<Connection> Open() {
    auto c = Connection::Create();
    c->Open(text_);
    return c;
  }
  // Runs `batch` in a transaction whose changes a first connection records; keeps it
  // or rolls it back.
  ChangeReport Recorded(const std::string& batch, bool keep) {
    ChangeReport report;
    host::RunTransactional([&] {
      auto recorder = Open();
      EXPECT_TRUE(recorder->RecordChanges());
      auto worker = Open();
      worker->Execute(batch);
      worker->Close();
      auto got = recorder->RecordedChanges();
      EXPECT_TRUE(got.has_value());
      if (got) report = *got;
      if (!keep) host::SetAbort();
    });
    return report;
  }

  testing_support::TempDatabase file_;
  std::unique_ptr<pg_testing::PgDatabase> pg_;
  std::string text_;
};

TEST_P(ChangeTrackingTest, CountsPerTableAndTheRolledBackRunCountsAsTheKeptOne) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    const std::string before = Content(*Open());
    ChangeReport dry = Recorded(c.batch, /*keep=*/false);
    EXPECT_EQ(Content(*Open()), before) << "the rolled-back run left rows behind";
    ChangeReport real = Recorded(c.batch, /*keep=*/true);
    EXPECT_EQ(ToCounts(dry), ToCounts(real));
    EXPECT_EQ(ToCounts(real), c.content);
    EXPECT_TRUE(real.exact);
  }
}

// Work undone inside the transaction leaves no count: a ROLLBACK of the batch's own
// BEGIN TRAN inside the host's transaction, and a statement that failed half-way.
TEST_P(ChangeTrackingTest, WorkUndoneInsideTheTransaction) {
  Reset();
  ChangeReport report =
      Recorded("BEGIN TRAN; UPDATE Items SET Qty = 0; INSERT INTO Notes VALUES ('x'); "
               "ROLLBACK TRAN; UPDATE Items SET Qty = 21 WHERE ID = 2",
               /*keep=*/true);
  EXPECT_EQ(ToCounts(report), (Counts{{"items", {0, 1, 0}}}));

  Reset();
  host::RunTransactional([&] {
    auto recorder = Open();
    ASSERT_TRUE(recorder->RecordChanges());
    auto worker = Open();
    worker->Execute("UPDATE Items SET Qty = 22 WHERE ID = 2");
    // Rows 11 to 13 go in before row 1 meets its key again.
    EXPECT_THROW(worker->Execute("INSERT INTO Items SELECT ID + 10, Name, Qty FROM Items "
                                 "UNION ALL SELECT 1, 'dup', 0"),
                 ComError);
    EXPECT_EQ(ToCounts(*recorder->RecordedChanges()), (Counts{{"items", {0, 1, 0}}}));
    host::SetAbort();
  });
}

// A table the transaction makes is reported too. On PostgreSQL it has none of the
// log's triggers yet: its counts are the server's row operations, and say so.
TEST_P(ChangeTrackingTest, TableMadeByTheTransaction) {
  Reset();
  ChangeReport report = Recorded(
      "CREATE TABLE Extra (X INT); INSERT INTO Extra VALUES (1); UPDATE Extra SET X = 2",
      /*keep=*/false);
  const Counts expected = OnPostgres() ? Counts{{"extra", {1, 1, 0}}}
                                       : Counts{{"extra", {1, 0, 0}}};
  EXPECT_EQ(ToCounts(report), expected);
  EXPECT_EQ(report.exact, !OnPostgres());
}

// Recording needs a transaction, ends with it, and leaves the next one on the same
// pooled physical connection unrecorded.
TEST_P(ChangeTrackingTest, RecordingBelongsToOneTransaction) {
  Reset();
  auto outside = Open();
  EXPECT_FALSE(outside->RecordChanges());
  EXPECT_FALSE(outside->RecordedChanges().has_value());
  outside->Close();
  EXPECT_THROW(outside->RecordChanges(), ComError);

  Recorded("UPDATE Items SET Qty = 1", /*keep=*/true);
  host::RunTransactional([&] {
    auto c = Open();
    c->Execute("UPDATE Items SET Qty = 2");
    EXPECT_FALSE(c->RecordedChanges().has_value());
  });
  // Recording starts where it is asked for: earlier work of the transaction is not in it.
  host::RunTransactional([&] {
    auto c = Open();
    c->Execute("DELETE FROM Items WHERE ID = 1");
    ASSERT_TRUE(c->RecordChanges());
    c->Execute("DELETE FROM Items WHERE ID = 2");
    EXPECT_EQ(ToCounts(*c->RecordedChanges()), (Counts{{"items", {0, 0, 1}}}));
    host::SetAbort();
  });
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeTrackingTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace rt::data
