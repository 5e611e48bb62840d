// Connections that only read (Mode=Read in the connection string) on the embedded
// engine: the file is opened read-only, so every write is refused by the engine, and
// nothing of the file changes: no table is added, the journal mode stays as it was,
// and the bytes of the file are the same afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::TempDatabase;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A database of another program in the rollback-journal mode, made without the
// runtime (which would switch it to WAL and add its procedure table).
void MakePlainDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (k INT); INSERT INTO t VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

std::shared_ptr<Connection> OpenForReading(const TempDatabase& db) {
  auto c = Connection::Create();
  c->Open("Provider=SQLite;Data Source=" + db.Path() + ";Mode=Read");
  return c;
}

TEST(ReadOnlyOpenTest, ReadsAndRefusesEveryWriteWithTheFileUnchanged) {
  TempDatabase db;
  MakePlainDatabase(db.Path());
  const std::string before = Bytes(db.Path());
  {
    auto c = OpenForReading(db);
    EXPECT_EQ(c->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 1);
    // A "#" table lives in the connection's own temporary store and may be made.
    c->Execute("SELECT k INTO #copy FROM t");
    EXPECT_EQ(c->Execute("SELECT COUNT(*) FROM #copy")->FieldValue(Variant(0)).ToLong(), 1);
    for (const char* write : {"INSERT INTO t VALUES (2)", "UPDATE t SET k = 3",
                              "DELETE FROM t", "CREATE TABLE u (k INT)", "DROP TABLE t"}) {
      EXPECT_THROW(c->Execute(write), ComError) << write;
    }
    // Nor inside a writing transaction of the host.
    EXPECT_THROW(host::RunTransactional([&] {
                   auto inside = OpenForReading(db);
                   inside->Execute("INSERT INTO t VALUES (4)");
                 }),
                 ComError);
    c->Close();
  }
  EXPECT_EQ(Bytes(db.Path()), before);
  // Still a database of the other program alone: no procedure table, no WAL.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.Path().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT group_concat(name) FROM sqlite_master", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "t");
  sqlite3_finalize(stmt);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "delete");
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

TEST(ReadOnlyOpenTest, AFileThatIsNoDatabaseOrIsMissingIsRefused) {
  TempDatabase db;
  {
    std::ofstream out(db.Path(), std::ios::binary);
    out << "plain text, long enough to be taken for a header of some kind....................."
           "..................";
  }
  const std::string before = Bytes(db.Path());
  EXPECT_THROW(OpenForReading(db), ComError);
  EXPECT_EQ(Bytes(db.Path()), before);

  TempDatabase missing;
  EXPECT_THROW(OpenForReading(missing), ComError);
  EXPECT_FALSE(std::filesystem::exists(missing.Path()));
}

// A writing connection to the same file is unaffected by a reading one beside it.
TEST(ReadOnlyOpenTest, WritersAndReadersOfOneFileKeepTheirOwnConnections) {
  TempDatabase db;
  db.Open()->Execute("CREATE TABLE t (k INT)");
  auto reader = OpenForReading(db);
  auto writer = db.Open();
  writer->Execute("INSERT INTO t VALUES (1)");
  EXPECT_THROW(reader->Execute("INSERT INTO t VALUES (2)"), ComError);
  EXPECT_EQ(reader->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 1);
  writer->Execute("INSERT INTO t VALUES (3)");
  EXPECT_EQ(writer->Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong(), 2);
}

}  // namespace
}  // namespace rt::data
