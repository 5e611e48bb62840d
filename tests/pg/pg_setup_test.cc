// The suite's installer and sample generator on PostgreSQL, and the same library
// operation on the same account set on both engines: the rows must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"
#include "runtime/lumo/lumo.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "suite/setup/installer.h"
#include "suite/setup/sample_generator.h"
#include "suite/setup/scripts.h"
#include "tests/fixture/account_set.h"
#include "tests/fixture/pg_database.h"

namespace rt::data {
namespace {

using suite::setup::SampleOptions;

// Every table of the suite's schema and of the given cost types' result tables.
std::vector<std::string> SuiteTables(const std::vector<int32_t>& cost_types) {
  using suite::setup::Script;
  // Tables come in a fixed order (schema, then components, then each cost type's tables), since
  // Digest keeps that order and the cross-engine test compares the digests position by position.
  std::vector<std::string> tables =
      suite::setup::CreatedTables(suite::setup::ScriptText(Script::kSchema));
  for (const auto& t : suite::setup::CreatedTables(suite::setup::ScriptText(Script::kComponents)))
    tables.push_back(t);
  // Each cost type repeats every cost-type table with {COSTTYPEID} replaced by its id, so {1, 2}
  // lists each of those tables twice: first with 1, then with 2.
  for (int32_t id : cost_types) {
    for (const auto& t :
         suite::setup::CreatedTables(suite::setup::ScriptText(Script::kCostTypeTables)))
      tables.push_back(suite::setup::ReplaceAll(t, "{COSTTYPEID}", std::to_string(id)));
  }
  return tables;
}

// One line per table: its name and its rows (sorted, every value with its type), so
// that two databases with the same content give the same lines.
std::vector<std::string> Digest(Connection& conn, const std::vector<std::string>& tables) {
  std::vector<std::string> out;
  for (const auto& table : tables) {
    std::vector<std::string> rows;
    // A table that cannot be read becomes a "missing:" row holding the error's description, so the
    // digest still has one line for that table.
    try {
      auto rs = conn.Execute("SELECT * FROM " + table);
      for (const auto& row : rs->Rows()) {
        std::string line;
        for (const auto& v : row) {
          // A null is written as N; any other value is its type number, a colon and its text.
          // Equal digits of different types therefore give different lines.
          line += v.IsNull() ? std::string("N")
                             : std::to_string(static_cast<int>(v.Type())) + ":" + v.ToString();
          line += "|";
        }
        rows.push_back(std::move(line));
      }
    } catch (const ComError& e) {
      rows.push_back("missing: " + e.Description());
    }
    // Sorting makes the line independent of the order in which the engine returns rows.
    std::sort(rows.begin(), rows.end());
    // The header carries the row count, e.g. "t_Item (3)", followed by one indented line per row.
    std::string text = table + " (" + std::to_string(rows.size()) + ")";
    for (const auto& r : rows) text += "\n  " + r;
    out.push_back(std::move(text));
  }
  return out;
}

// An empty database of the given engine.
r7m::fixture::AccountSet EmptyDatabase(r7m::fixture::Engine engine) {
  r7m::fixture::AccountSetOptions options;
  // kNothing leaves the database empty, so whatever the setup code writes is all it holds.
  options.contents = r7m::fixture::AccountSet::Contents::kNothing;
  options.engine = engine;
  return r7m::fixture::AccountSet(options);
}

TEST(PgSetupTest, InstallsTheSuiteAndRefusesASecondInstall) {
  R7M_REQUIRE_PG();
  pg_testing::PgDatabase db;
  suite::setup::InstallSuiteDatabase(db.ConnectionText());
  auto conn = db.Open();
  EXPECT_TRUE(suite::setup::HasSuiteSchema(*conn));
  EXPECT_EQ(suite::setup::DbmsName(*conn), "PostgreSQL");
  EXPECT_GT(conn->Execute("SELECT COUNT(*) FROM t_DataTypeInfo WHERE FDBMSName = 'PostgreSQL'")
                ->FieldValue(Variant(0))
                .ToLong(),
            0);
  // The digest is taken before the second install, so the comparison at the end shows that the
  // refused install changed no row.
  const auto before = Digest(*conn, SuiteTables({1}));
  try {
    suite::setup::InstallSuiteDatabase(db.ConnectionText());
    ADD_FAILURE() << "a second install was not refused";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), suite::setup::kErrSchemaExists) << e.Description();
  }
  EXPECT_EQ(Digest(*conn, SuiteTables({1})), before);
}

TEST(PgSetupTest, TheSampleAccountSetHasTheSameRowsAsOnSqlite) {
  R7M_REQUIRE_PG();
  SampleOptions options;
  // Both engines get the same options, so their summaries and contents can be compared.
  options.item_count = 40;
  pg_testing::PgDatabase pg;
  auto lite = EmptyDatabase(r7m::fixture::Engine::kSQLite);
  auto pg_summary = suite::setup::CreateSampleAccountSet(pg.ConnectionText(), options);
  auto lite_summary = suite::setup::CreateSampleAccountSet(lite.ConnectString(), options);
  EXPECT_EQ(pg_summary.rows, lite_summary.rows);
  // The data-type catalogue is left out: each engine's installer fills it with its own rows.
  std::vector<std::string> tables;
  // Only t_DataTypeInfo is dropped from the list; every other table, including both cost types'
  // result tables, is compared.
  for (const auto& t : SuiteTables({1, 2}))
    if (t != "t_DataTypeInfo") tables.push_back(t);
  auto pg_conn = pg.Open();
  auto lite_conn = lite.Open();
  auto pg_digest = Digest(*pg_conn, tables);
  auto lite_digest = Digest(*lite_conn, tables);
  // Sizes are asserted first so the loop cannot index past the shorter digest; comparing per
  // element reports each differing table on its own.
  ASSERT_EQ(pg_digest.size(), lite_digest.size());
  for (size_t i = 0; i < pg_digest.size(); ++i) EXPECT_EQ(pg_digest[i], lite_digest[i]);
}

// FItemID/FInventoryType -> "FCurPrice FCurAmount FMarginAmount" of the requisition,
// amounts in cents and prices to six places (SQLite holds decimals as doubles, so
// digits far past the cent may differ).
std::map<std::string, std::string> RequisitionEntries(Connection& conn) {
  auto rs = conn.Execute(
      "SELECT FItemID, FInventoryType, FCurPrice, FCurAmount, FMarginAmount FROM "
      "StdCost_EffectRequisitionEntry WHERE FID = 900001");
  std::map<std::string, std::string> out;
  // Non-null values go through a decimal and are rounded to the given places, so only digits up to
  // that place must agree.
  auto at = [](const Variant& v, int places) {
    return v.IsNull() ? std::string("NULL") : v.ToDecimal().Round(places).ToString();
  };
  for (const auto& row : rs->Rows()) {
    // The key joins item and inventory type, e.g. "7/1"; rows sharing both values keep only the
    // last one read.
    out[row[0].ToString() + "/" + row[1].ToString()] =
        at(row[2], 6) + " " + at(row[3], 2) + " " + at(row[4], 2);
  }
  return out;
}

TEST(PgCrossEngineTest, TheEffectRequisitionGivesTheSameCentsOnBothEngines) {
  R7M_REQUIRE_PG();
  SampleOptions options;
  options.item_count = 60;
  auto pg = EmptyDatabase(r7m::fixture::Engine::kPostgreSQL);
  auto lite = EmptyDatabase(r7m::fixture::Engine::kSQLite);
  suite::setup::CreateSampleAccountSet(pg.ConnectString(), options);
  suite::setup::CreateSampleAccountSet(lite.ConnectString(), options);
  // Each call builds a new dictionary, so the two services never share parameters. InterID 900001
  // is the FID that RequisitionEntries reads back.
  auto para = [] {
    auto p = std::make_shared<lumo::Dictionary>();
    p->SetValue("CostTypeID", Variant(int32_t{2}));
    p->SetValue("CurYear", Variant(int32_t{2011}));
    p->SetValue("CurPeriod", Variant(int32_t{9}));
    p->SetValue("InterID", Variant(int32_t{900001}));
    p->SetValue("ClassTypeID", Variant(int32_t{1010203}));
    p->SetValue("BillNo", Variant("ER-X"));
    p->SetValue("DatBegin", Variant("2011-09-01"));
    p->SetValue("DatEnd", Variant("2011-09-30"));
    return p;
  };
  r7m::CMStdCostPublic pg_service;
  r7m::CMStdCostPublic lite_service;
  // Each engine's service gets its own fixture's Dsn, and the request must report success on both.
  EXPECT_TRUE(pg_service.MakeStdCostEffectRequest(pg.Dsn(), para()));
  EXPECT_TRUE(lite_service.MakeStdCostEffectRequest(lite.Dsn(), para()));
  auto pg_conn = pg.Open();
  auto lite_conn = lite.Open();
  auto pg_entries = RequisitionEntries(*pg_conn);
  auto lite_entries = RequisitionEntries(*lite_conn);
  // Requiring more than five entries keeps two empty maps from passing the equality below.
  EXPECT_GT(lite_entries.size(), 5u) << "the sample set should propose several items";
  EXPECT_EQ(pg_entries, lite_entries);
}

}  // namespace
}  // namespace rt::data
