// An account set made before the triggers that keep an item's columns in step gets them
// from the first connection a process opens to it, on each engine; one that has them is
// left alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/sqlite/functions.h"
#include "suite/setup/installer.h"
#include "tests/fixture/pg_database.h"
#include "tests/setup/setup_test_support.h"

namespace suite::setup {
namespace {

constexpr char kItem[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FPlanPrice) VALUES (1, '1.01', N'钢板', 10)\n"
    "INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice) VALUES (1, 10)";

double PlanPriceOfItem(rt::data::Connection& connection) {
  auto rs = connection.Execute("SELECT FPlanPrice FROM t_ICItem WHERE FItemID = 1");
  return rs->FieldValue(rt::Variant(int32_t{0})).ToDouble();
}

TEST(ItemColumnsUpgradeTest, AnOlderSqliteAccountSetGetsTheTriggersOnItsFirstOpen) {
  testing::TempDatabase made("item_columns_made.db");
  InstallSuiteDatabase(made.ConnectionString());
  made.Open()->Execute(kItem);
  // The account set as an earlier release left it: no triggers.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(made.Path().c_str(), &db), SQLITE_OK);
  rt::data::sqlite::RegisterTsqlFunctions(db);
  for (const char* name : {"item_update", "item_insert", "material_update", "material_insert",
                           "standard_update", "standard_insert"}) {
    std::string sql = std::string("DROP TRIGGER r7m_item_sync_") + name;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  // The whole account set in the file itself, for the copy below.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // This process has opened that file already: a copy is a file it opens for the first
  // time, as the next process would open the original.
  testing::TempDatabase older("item_columns_older.db");
  std::filesystem::copy_file(made.Path(), older.Path());
  auto connection = older.Open();
  connection->Execute("UPDATE t_ICItemMaterial SET FPlanPrice = 12.35 WHERE FItemID = 1");
  EXPECT_DOUBLE_EQ(PlanPriceOfItem(*connection), 12.35);
}

TEST(ItemColumnsUpgradeTest, AnOlderPostgresAccountSetGetsTheTriggersFromItsOwner) {
  R7M_REQUIRE_PG();
  rt::data::pg_testing::PgDatabase made;
  InstallSuiteDatabase(made.ConnectionText());
  made.Open()->Execute(kItem);
  made.RunNative(
      "DO $$ DECLARE t record; BEGIN FOR t IN SELECT tgname, tgrelid::regclass AS rel FROM "
      "pg_trigger WHERE tgname LIKE 'r7m_item_sync_%' LOOP EXECUTE format('DROP TRIGGER %I ON "
      "%s', t.tgname, t.rel); END LOOP; END $$");
  // A database of the same content is one this process has not prepared yet.
  rt::data::pg_testing::PgDatabase older(made.Name());
  auto connection = older.Open();
  connection->Execute("UPDATE t_ICItemMaterial SET FPlanPrice = 12.35 WHERE FItemID = 1");
  EXPECT_DOUBLE_EQ(PlanPriceOfItem(*connection), 12.35);
}

}  // namespace
}  // namespace suite::setup
