/*
 * Defines the benchmark's operation table and the SQLite side of both measured forms: the library
 * runs go through the connection string that DsnOf builds, while the floor runs open the file
 * directly through OpenNative, QueryNative, ExecNative and ReplayNative. AllOps holds every
 * operation, and FindOp and RequireOp hand out pointers into that one static vector. CallKey folds
 * the "-text" floor variants back onto the library call they time, so CallValues and Digest treat
 * both variants alike. BulkValues and CallValues supply the values that Fill puts into a floor
 * script's {Name} placeholders. Digest then reads a short text of what a run left behind, so the
 * two forms can be compared.
 */
#include "bench/scale/ops.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "bench/scale/harness.h"
#include "runtime/data/sqlite/functions.h"

namespace bench {
namespace {

// The floor of applying a requisition: the first batch, the blocks that apply, the end.
std::string ApplyFloor(std::initializer_list<int> blocks) {
  // The first file always comes first, then one block file per number in the order given, then the
  // end file.
  std::string files = "update_effect_request_data_begin.sql";
  // For example, ApplyFloor({1, 3}) yields the begin file, then block1, then block3, then the end
  // file, joined by "+", which is the separator FloorScript splits on.
  for (int b : blocks) files += "+update_effect_request_data_block" + std::to_string(b) + ".sql";
  return files + "+update_effect_request_data_end.sql";
}

}  // namespace

const std::vector<OpDef>& AllOps() {
  // A function-local static, so the pointers that FindOp returns stay valid for the whole process.
  // The fields are, in order: name, key, base, writes, calls, floor_sql, and floor_as_text when it
  // is given. Operations with writes false are run by MeasureOnce on the base file itself, without
  // a copy.
  static const std::vector<OpDef> ops = {
      {"UpdateICSystemProfile", "update-ic-profile", Base::kPlain, true, 1,
       "update_ic_system_profile.sql"},
      {"StartStdCost", "start-std-cost", Base::kPlain, true, 1, "start_std_cost.sql"},
      {"MakeStdCostEffectRequest", "make-effect-request", Base::kPlain, true, 1,
       "make_effect_request.sql"},
      {"UpdateEffectRequestData (Closed=0)", "apply-open", Base::kRequisition, true, 1,
       ApplyFloor({1, 2, 3, 4, 5, 6, 7})},
      {"UpdateEffectRequestData (Closed=1)", "apply-closed", Base::kRequisition, true, 1,
       ApplyFloor({1, 3, 4, 5, 6, 7, 8})},
      {"ClosePeriod", "close-period", Base::kPlain, true, 1,
       "close_period_rows.sql+close_period_tail.sql"},
      // The same library call against a floor that runs its copies as prepared statements
      // with bound values: the contract writes them as text.
      {"ClosePeriod (floor copies with bound values)", "close-period-bound", Base::kPlain, true, 1,
       "close_period_bound.sql+close_period_tail.sql"},
      // The same library call against a floor that copies set-based, as the contract
      // does not allow: how far a bill at a time is from the fastest form of the work.
      {"ClosePeriod (floor copies set-based)", "close-period-set", Base::kPlain, true, 1,
       "close_period_set.sql+close_period_tail.sql"},
      {"CheckIsEoPCostVarClosing", "check-eop", Base::kPlain, false, 200,
       "check_eop_cost_var_closing.sql"},
      {"GetSystemProfile", "get-system-profile", Base::kPlain, false, 500,
       "get_system_profile.sql"},
      {"CommandBuilder insert (per record)", "builder-insert", Base::kPlain, true, 200,
       "builder_insert.sql"},
      {"CommandBuilder update (per record)", "builder-update", Base::kPlain, true, 200,
       "builder_update.sql"},
      // The same per-call operations against their statements compiled at every call, as
      // the engine's own shell runs them from a file (the sqlite3 shell; psql without
      // PREPARE).
      {"CheckIsEoPCostVarClosing (floor compiled per call)", "check-eop-text", Base::kPlain, false,
       200, "check_eop_cost_var_closing.sql", true},
      {"GetSystemProfile (floor compiled per call)", "get-system-profile-text", Base::kPlain, false,
       500, "get_system_profile.sql", true},
      {"CommandBuilder insert (floor compiled per call)", "builder-insert-text", Base::kPlain, true,
       200, "builder_insert.sql", true},
      {"CommandBuilder update (floor compiled per call)", "builder-update-text", Base::kPlain, true,
       200, "builder_update.sql", true},
  };
  return ops;
}

// Returns a copy, so the shared table is never changed.
OpDef AsRun(const OpDef& op_def) {
  OpDef run = op_def;
  // Only per-call operations (calls > 1) take the override, and never below 2 calls: "1", or text
  // that atoi reads as 0, becomes 2. The variable leaves bulk operations at one call.
  if (const char* calls = std::getenv("R7M_BENCH_CALLS"); calls && run.calls > 1)
    run.calls = std::max(2, std::atoi(calls));
  return run;
}

// For example, "builder-insert-text" with floor_as_text set becomes "builder-insert". A key
// without the flag, such as "close-period-set", is returned whole.
std::string CallKey(const OpDef& op_def) {
  const std::string suffix = "-text";
  // The length check keeps a key that is exactly "-text" from being cut down to nothing.
  if (op_def.floor_as_text && op_def.key.size() > suffix.size() &&
      op_def.key.compare(op_def.key.size() - suffix.size(), suffix.size(), suffix) == 0)
    return op_def.key.substr(0, op_def.key.size() - suffix.size());
  return op_def.key;
}

// A linear scan that returns the first match, so keys must be unique. An unknown key gives
// nullptr, which RequireOp turns into an exception.
const OpDef* FindOp(const std::string& key) {
  for (const auto& op : AllOps())
    if (op.key == key) return &op;
  return nullptr;
}

std::string ConnectStringOf(const std::string& db_path) {
  return "Provider=SQLite;Data Source=" + db_path;
}

// For example, a database at /w/a.db gives "ConnectString={Provider=SQLite;Data
// Source=/w/a.db};DBMS Name=SQLite;..." with the scenario's user id.
std::string DsnOf(const std::string& db_path) {
  return "ConnectString={" + ConnectStringOf(db_path) +
         "};DBMS Name=SQLite;DBMS Version=3;UserName=admin;UserID=" +
         std::to_string(Scenario::kUserId) + ";LANGUAGE=chs";
}

// SetValue is called in list order, so a repeated key keeps whichever value SetValue leaves after
// the last call.
std::shared_ptr<rt::lumo::Dictionary> Dict(
    std::initializer_list<std::pair<const char*, rt::Variant>> pairs) {
  auto d = std::make_shared<rt::lumo::Dictionary>();
  for (const auto& [k, v] : pairs) d->SetValue(k, v);
  return d;
}

std::shared_ptr<rt::lumo::Dictionary> MakePara() {
  using rt::Variant;
  // These are the same scenario values that BulkValues gives the floor as text, so both forms work
  // on the same period and requisition.
  return Dict({{"CostTypeID", Variant(int32_t{Scenario::kCostType})},
               {"CurYear", Variant(int32_t{Scenario::kYear})},
               {"CurPeriod", Variant(int32_t{Scenario::kPeriod})},
               {"InterID", Variant(int32_t{Scenario::kInterId})},
               {"ClassTypeID", Variant(int32_t{Scenario::kClassTypeId})},
               {"BillNo", Variant("BENCH" + std::to_string(Scenario::kInterId))},
               {"DatBegin", Variant("2011-09-01")},
               {"DatEnd", Variant("2011-09-30")}});
}

// `closed` is passed through as an int32 Variant. The apply-open and apply-closed operations
// differ in this value and in their floor blocks.
std::shared_ptr<rt::lumo::Dictionary> ApplyPara(int32_t closed,
                                                const std::string& adjustment_bills) {
  using rt::Variant;
  return Dict({{"CostTypeID", Variant(int32_t{Scenario::kCostType})},
               {"InterID", Variant(int32_t{Scenario::kInterId})},
               {"YearPeriod", Variant("2011.09")},
               {"CurYear", Variant(int32_t{Scenario::kYear})},
               {"CurPeriod", Variant(int32_t{Scenario::kPeriod})},
               {"DateBegin", Variant("2011-09-01")},
               {"InventoryType", Variant(int32_t{2})},
               {"Closed", Variant(closed)},
               {"InvTypeInterIDs", Variant(adjustment_bills)},
               {"UserID", Variant(int32_t{Scenario::kUserId})}});
}

const Engine& SqliteEngine() {
  // The members are in Engine's declaration order: query, dsn, spread_items, sum and concat.
  static const Engine engine = {
      [](const std::string& db, const std::string& sql) {
        // Each query opens and closes its own connection, so no handle is held between the untimed
        // reads.
        void* handle = OpenNative(db);
        try {
          std::string rows = QueryNative(handle, sql);
          CloseNative(handle);
          return rows;
        } catch (...) {
          // The handle is closed on the failure path as well, then the original exception is
          // rethrown.
          CloseNative(handle);
          throw;
        }
      },
      [](const std::string& db) { return DsnOf(db); },
      [](int step, int count) {
        // rowid counts from 1, so step 3 picks the rows with rowid 1, 4, 7 and so on, in stored
        // order. LIMIT then keeps the first `count` of them by FItemID.
        return "SELECT FItemID FROM t_ICItem WHERE (rowid - 1) % " + std::to_string(step) +
               " = 0 ORDER BY FItemID LIMIT " + std::to_string(count);
      },
      [](const std::string& expr) { return "printf('%.4f', total(" + expr + "))"; },
      [](const std::string& expr, const std::string& sep, const std::string& from,
         const std::string& order) {
        // The ORDER BY sits in the subquery that group_concat reads from, which is what puts the
        // joined values in `order`. `from` may carry its own WHERE clause or an alias.
        return "SELECT group_concat(" + expr + ", '" + sep + "') FROM (SELECT * FROM " + from +
               " ORDER BY " + order + ")";
      }};
  return engine;
}

Values BulkValues(const Engine& engine, const std::string& db) {
  Values v = {{"Year", std::to_string(Scenario::kYear)},
              {"Period", std::to_string(Scenario::kPeriod)},
              {"YearPeriod", "2011.09"},
              {"NewYear", "2011"},
              {"NewPeriod", "10"},
              {"NewYearPeriod", "2011.10"},
              {"OldYearPeriod", "2011.09"},
              {"CostTypeID", std::to_string(Scenario::kCostType)},
              {"InterID", std::to_string(Scenario::kInterId)},
              {"ClassTypeID", std::to_string(Scenario::kClassTypeId)},
              {"BillNo", "BENCH" + std::to_string(Scenario::kInterId)},
              {"DatBegin", "2011-09-01"},
              {"DatEnd", "2011-09-30"},
              {"DateBegin", "2011-09-01"},
              {"UserID", std::to_string(Scenario::kUserId)}};
  // Gives the ids comma-joined in ascending order, e.g. "3,7,12", or an empty string when
  // ICPlanAdjPrice has no rows. This is the list that ApplyPara takes as adjustment_bills.
  v["InvTypeInterIDs"] = engine.query(db, "SELECT FInterID FROM ICPlanAdjPrice ORDER BY FInterID");
  return v;
}

Values CallValues(const OpDef& op_def, const BuilderData& data, int i) {
  // Because of CallKey, the floor-compiled-per-call variants get the same values as their base
  // operation.
  const std::string k = CallKey(op_def);
  if (k == "get-system-profile") return {{"Category", "IC"}, {"Key", "CurrentYear"}};
  if (k == "check-eop")
    return {{"Year", std::to_string(Scenario::kYear)},
            {"Period", std::to_string(Scenario::kPeriod)}};
  if (k == "builder-insert") {
    // For example, with next_id 5000, call 2 inserts item 5002. FErpclsID cycles through 1, 2 and
    // 3 as i goes up.
    const std::string id = std::to_string(data.next_id + i);
    return {{"FItemID", id},
            {"FNumber", "BENCH." + id},
            {"FName", "benchmark item " + std::to_string(i)},
            {"FUnitID", std::to_string(data.unit)},
            {"FErpclsID", std::to_string(1 + i % 3)},
            {"FPlanPrice", "12.3456"},
            {"FPriceDecimal", "2"}};
  }
  // Requires i to be less than existing.size(): ReadBuilderData is given the call count so that it
  // can read that many items.
  if (k == "builder-update")
    return {{"FItemID", std::to_string(data.existing[static_cast<size_t>(i)])},
            {"FPlanPrice", std::to_string(100 + i) + ".25"},
            {"FName", "renamed item " + std::to_string(i)}};
  // Only the per-call operations have per-call values. Asking for a bulk key here raises.
  throw std::runtime_error("no floor form of " + k);
}

std::string FloorScript(const OpDef& op_def, const std::string& floor_dir) {
  std::string script;
  // The files are read from floor_dir in their "+" order, each followed by a newline, so one
  // file's last statement never runs into the next file's first line.
  for (const auto& file : Split(op_def.floor_sql, '+'))
    script += ReadText(floor_dir + "/" + file) + "\n";
  return script;
}

const OpDef& RequireOp(const std::string& key) {
  const OpDef* op_def = FindOp(key);
  if (!op_def) throw std::runtime_error("unknown operation " + key);
  return *op_def;
}

// `more` is taken by value, so the caller's JSON is left unchanged. The line is a single JSON
// object on stdout, which the parent reads back as the child's output.
void PrintRun(const RunTiming& t, nlohmann::json more) {
  more["wall_ms"] = t.wall_ms;
  more["cpu_ms"] = t.cpu_ms;
  more["first_call_ms"] = t.first_call_ms;
  more["per_call_ms"] = t.per_call_ms;
  // Child measures rss_kb before it computes the digest, and that earlier value is the one kept
  // here.
  if (!more.contains("rss_kb")) more["rss_kb"] = PeakRssKb();
  std::cout << more.dump() << std::endl;
}

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string key = "{" + name + "}";
    // The search resumes after the inserted value, so a value that itself contains "{Name}" is
    // never expanded again. Placeholders with no entry in `values` are left as they stand.
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

void* OpenNative(const std::string& path) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves the handle without SQLite's serialising mutex, so each handle is used from one
  // thread only.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open can still return a handle that carries the error text. A null handle means
    // SQLite could not allocate one.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  // Waits up to 30 s on a locked database rather than failing at once.
  sqlite3_busy_timeout(db, 30000);
  // The engine's own collations and functions: the floor does the same exact decimal
  // work as the library's statements (tsql_sum, tsql_mul, round on exact decimals...).
  rt::data::sqlite::RegisterTsqlFunctions(db);
  // The negative cache_size is in KiB: -131072 is 128 MiB.
  ExecNative(db,
             "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
             "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-131072;");
  // Further settings to try against the provider's (for example a larger cache).
  if (const char* extra = std::getenv("R7M_BENCH_FLOOR_PRAGMAS")) ExecNative(db, extra);
  return db;
}

void CloseNative(void* db) { sqlite3_close_v2(static_cast<sqlite3*>(db)); }

void ExecNative(void* db, const std::string& sql) {
  char* error = nullptr;
  // sqlite3_exec stops at the first statement that fails and reports only that error. Statements
  // before it stay applied.
  if (sqlite3_exec(static_cast<sqlite3*>(db), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("SQLite: " + message);
  }
}

// Only column 0 is read. Rows 1, NULL and 3 give "1,NULL,3", and no rows give an empty string.
std::string QueryNative(void* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(static_cast<sqlite3*>(db), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(static_cast<sqlite3*>(db))) +
                             " in " + sql);
  std::string out;
  bool first = true;
  // Stepping stops at the first result that is not a row, whether that is the end or an error, and
  // the statement is finalized either way.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (!first) out += ",";
    first = false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out += text ? text : "NULL";
  }
  sqlite3_finalize(stmt);
  return out;
}

std::vector<std::pair<double, std::string>> ReplayNative(
    const std::string& path, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  rt::data::sqlite::RegisterTsqlFunctions(db);
  // The script ends with BEGIN, so every replayed statement runs inside one transaction, and the
  // COMMIT after the loop closes it.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
               "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-131072; BEGIN",
               nullptr, nullptr, nullptr);
  std::vector<std::pair<double, std::string>> timed;
  for (const auto& sql : statements) {
    // Each time covers preparing and stepping to completion, with the rows discarded. A statement
    // that fails to prepare is still recorded, with the time its failed prepare took.
    Stopwatch watch;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && stmt) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
      }
      sqlite3_finalize(stmt);
    }
    timed.emplace_back(watch.WallMs(), sql);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return timed;
}

std::string Digest(const Engine& engine, const OpDef& op_def, const std::string& db) {
  // The engine's Sum and Concat keep the digest text identical across engines and across
  // floating-point noise.
  const auto& Sum = engine.sum;
  const auto& Concat = engine.concat;
  std::vector<std::string> queries;
  // Keys from CallKey let a "-text" variant be checked by the same queries as its base operation.
  const std::string k = CallKey(op_def);
  if (k == "update-ic-profile") {
    queries = {
        Concat("FKey || '=' || FValue", " ", "t_SystemProfile WHERE FCategory = 'IC'", "FKey"),
        "SELECT " + Sum("FStandardCost") + " || '/' || " + Sum("FPOVAcctID") +
            " FROM t_ICItemStandard",
        Concat("FName", "|", "iclisttemplate", "FName")};
  } else if (k == "start-std-cost") {
    // Counts, four-decimal sums and the count of items with FTrack 81 are joined by "/" into one
    // value, so a single query covers several columns.
    queries = {"SELECT count(*) || '/' || " + Sum("FStandardCost") + " || '/' || " +
                   Sum("FPOVAcctID") +
                   " || '/' || sum(CASE WHEN FTrack = 81 THEN 1 ELSE 0 END) FROM t_ICItem",
               "SELECT FName FROM t_SubMessage WHERE FInterID = 81",
               "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = "
               "'StdCostStrategy'",
               "SELECT sum(FDeleted) FROM t_BASE_CostCenter",
               "SELECT sum(FDeleted) FROM t_Item",
               "SELECT count(*) FROM t_ICItemStandard",
               "SELECT count(*) FROM t_ICItemMaterial"};
  } else if (k == "make-effect-request") {
    queries = {
        "SELECT count(*) || '/' || min(FBillNo || '') || '/' || min(FCostType) FROM "
        "StdCost_EffectRequisition",
        "SELECT count(*) || '/' || " + Sum("FCurPrice") + " || '/' || " + Sum("FCurAmount") +
            " || '/' || " + Sum("FOriginalPrice") + " || '/' || " + Sum("FOriginalAmount") +
            " || '/' || " + Sum("FMarginPrice") + " || '/' || " + Sum("FMarginAmount") +
            " || '/' || " + Sum("FInventoryQty") + " FROM StdCost_EffectRequisitionEntry"};
  } else if (k == "apply-open" || k == "apply-closed") {
    // Both Closed variants are checked by the same queries, covering each table that
    // UpdateEffectRequestData's floor blocks write to.
    queries = {
        "SELECT FValue FROM t_SystemProfile WHERE FKey = 'CarriedCostStartYearPeriod'",
        "SELECT " + Sum("FPrice") + " || '/' || " + Sum("FUsedAmount") + " FROM StdCost_ObjDetail",
        "SELECT " + Sum("FBegBal") + " FROM OPCostInitBalance",
        "SELECT sum(FStatus) FROM ICPlanAdjPrice",
        "SELECT " + Sum("FPlanPrice") + " FROM t_ICItemMaterial",
        "SELECT " + Sum("FStandardCost") + " || '/' || " + Sum("FCBAppendRate") + " || '/' || " +
            Sum("FCBAppendProject") + " || '/' || " + Sum("FCostBOMID") + " || '/' || " +
            Sum("FCBRouting") + " || '/' || " + Sum("FOutMachFee") + " FROM t_ICItemStandard",
        "SELECT " + Sum("FPrice") + " || '/' || " + Sum("FAmount") + " || '/' || " +
            Sum("FAuxPrice") + " || '/' || " + Sum("FPlanAmount") + " || '/' || " +
            Sum("FAuxPlanPrice") + " FROM ICStockBillEntry",
        "SELECT (SELECT count(*) FROM StdCost_CostCalResult_History) || '/' || (SELECT count(*) "
        "FROM StdCost_CostCalMatInfoEntry_History) || '/' || (SELECT count(*) FROM "
        "StdCost_ItemStdPriceEntry_History) || '/' || (SELECT count(*) FROM "
        "StdCost_CostCalCarriedMatCost_History)",
        "SELECT count(*) || '/' || sum(FCostTypeID) || '/' || " + Sum("FCostValue") +
            " FROM StdCost_CostCalResult",
        "SELECT count(*) || '/' || " + Sum("FMatCost") + " FROM StdCost_CostCalResultMatCost",
        "SELECT count(*) FROM StdCost_CostCalCarriedAttachCost",
        "SELECT " + Sum("FStdHourRate") + " || '/' || " + Sum("FStdManuCost") +
            " FROM OPCostHoursEntryCostItem",
        "SELECT " + Sum("FExtraRate") + " || '/' || " + Sum("FExtraCostItemID") +
            " FROM OPCostHoursEntry"};
  } else if (IsClosePeriod(k)) {
    const auto per_period = [&](const std::string& table) {
      // Gives the row count of each period, for example "2011.09:120 2011.10:120", ordered by
      // period.
      return Concat(
          "FYearPeriod || ':' || n", " ",
          "(SELECT FYearPeriod, count(*) AS n FROM " + table + " GROUP BY FYearPeriod) AS x",
          "FYearPeriod");
    };
    queries = {
        per_period("StdCost_StandardData"),
        "SELECT count(*) || '/' || " + Sum("FQty") + " FROM StdCost_StandardDataEntry",
        per_period("StdCost_CustomExpStdData"),
        "SELECT count(*) || '/' || " + Sum("FQty") + " FROM StdCost_CustomExpStdDataEntry",
        "SELECT count(DISTINCT FBillNo) FROM StdCost_StandardData",
        "SELECT count(*) || '/' || " + Sum("FQty") + " || '/' || " + Sum("FBegBal") +
            " FROM StdCostBalance WHERE FYear = 2011 AND FPeriod = 10",
        Concat("FKey || '=' || FValue", " ",
               "t_SystemProfile WHERE FCategory = 'StdCost' AND FKey IN ('CurrentYear', "
               "'CurrentPeriod')",
               "FKey"),
        Concat("FCurNo", " ", "t_BillCodeRule WHERE FBillType IN (1010200, 1010205)", "FBillType"),
        "SELECT count(*) FROM StdCost_RptInvBalDiff"};
  } else if (k == "builder-insert" || k == "builder-update") {
    queries = {"SELECT count(*) || '/' || " + Sum("FPlanPrice") + " || '/' || " +
               Sum("length(FName)") + " || '/' || " + Sum("FUnitID") + " FROM t_ICItem"};
  } else {
    // Read-only per-call operations (check-eop, get-system-profile) change nothing, so their
    // digest is empty and compares equal.
    return "";
  }
  std::string digest;
  // Results are joined by " ; " in query order. The separator only goes between results, so one
  // query gives its result alone.
  for (const auto& q : queries) digest += (digest.empty() ? "" : " ; ") + engine.query(db, q);
  return digest;
}

}  // namespace bench
