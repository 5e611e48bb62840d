// The floor: the same work as SQL written for SQLite by hand, run with the SQLite C
// API on a connection with the provider's settings. Bulk operations run their whole
// script (bench/floor/NAME.sql, {Name} placeholders filled) as the sqlite3 shell would;
// per-call operations run their statements with :Name parameters once per call, each
// statement prepared once for the process, as a tuned native program would.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scale/harness.h"
#include "bench/scale/ops.h"

namespace bench {
namespace {

// Statements of a per-call floor, prepared once, run with named parameters.
class PreparedScript {
 public:
  PreparedScript(sqlite3* db, const std::string& sql) : db_(db) {
    const char* at = sql.c_str();
    while (*at) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db, at, -1, &stmt, &tail) != SQLITE_OK)
        throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db)));
      if (stmt) statements_.push_back(stmt);
      at = tail;
    }
  }
  ~PreparedScript() {
    for (auto* s : statements_) sqlite3_finalize(s);
  }

  // Runs every statement once. A statement beginning "SELECT *" gives its row's
  // columns to the later statements as parameters not already in `values`.
  void Run(Values values) {
    for (auto* stmt : statements_) {
      const int count = sqlite3_bind_parameter_count(stmt);
      for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        auto it = name ? values.find(name + 1) : values.end();
        if (it == values.end()) {
          sqlite3_bind_null(stmt, i);
        } else {
          sqlite3_bind_text(stmt, i, it->second.data(), static_cast<int>(it->second.size()),
                            SQLITE_STATIC);
        }
      }
      // The statement's text keeps the comment lines before it.
      const bool gives_row =
          std::string_view(sqlite3_sql(stmt)).find("SELECT *") != std::string_view::npos;
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!gives_row) continue;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          if (text) values.emplace(sqlite3_column_name(stmt, c), text);
        }
      }
      if (rc != SQLITE_DONE) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw std::runtime_error("SQLite: " + message);
      }
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

// The copies of a close as the library's contract makes them: for every entry row of
// the closing period's bills, the bill-number counter moved and read, then one INSERT
// for the new bill and one for its entry. Every statement is prepared once and run with
// bound values, as a tuned native program would do the same work.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db)) + " in " + sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* operator*() const { return stmt_; }
  // Steps once; true while it gives a row.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(stmt_);
      throw std::runtime_error("SQLite: " + message + " in " + sqlite3_sql(stmt_));
    }
    return false;
  }
  void Done() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct CopyForm {
  int bill_type;
  const char* max_id;
  const char* source;           // the bill and entry columns, ?1 the closing period
  const char* insert_bill;      // ?1 id, ?2 bill number, then as `bill_from` says
  const char* insert_entry;     // ?1 id, then as `entry_from` says
  std::vector<int> bill_from;   // source column of ?3, ?4 ...; -1: the new period's
                                // year, -2: its period, -3: its year and period
  std::vector<int> entry_from;  // source column of ?2, ?3 ...
};

void CopyBillsRowByRow(sqlite3* db, const Values& v) {
  static const CopyForm kForms[] = {
      {1010200,
       "SELECT ifnull(max(FID), 1) FROM StdCost_StandardData",
       "SELECT M.FClassTypeID, M.FStandardID, M.FStandardNum, M.FStandardName, M.FUser, "
       "E.FIndex, E.FCostCenterID, E.FQty, E.FNote FROM StdCost_StandardData M INNER JOIN "
       "StdCost_StandardDataEntry E ON E.FID = M.FID WHERE M.FYearPeriod = ?1",
       "INSERT INTO StdCost_StandardData (FID, FClassTypeID, FBillNo, FStandardID, "
       "FStandardNum, FStandardName, FYearPeriod, FUser, FISImport) "
       "VALUES (?1, ?3, ?2, ?4, ?5, ?6, ?7, ?8, 0)",
       "INSERT INTO StdCost_StandardDataEntry (FID, FIndex, FCostCenterID, FQty, FNote) "
       "VALUES (?1, ?2, ?3, ?4, ?5)",
       {0, 1, 2, 3, -3, 4},
       {5, 6, 7, 8}},
      {1010205,
       "SELECT ifnull(max(FID), 1) FROM StdCost_CustomExpStdData",
       "SELECT M.FClassTypeID, M.FStandardID, M.FStandardCode, M.FStandardName, M.FUserID, "
       "E.FIndex, E.FCostObjectID, E.FCostCenterID, E.FOperationID, E.FQty, E.FNote, E.FModel "
       "FROM StdCost_CustomExpStdData M INNER JOIN StdCost_CustomExpStdDataEntry E "
       "ON E.FID = M.FID WHERE M.FYearPeriod = ?1",
       "INSERT INTO StdCost_CustomExpStdData (FID, FClassTypeID, FBillNO, FStandardID, "
       "FStandardCode, FStandardName, FYear, FPeriod, FYearPeriod, FUserID, FIsImport) "
       "VALUES (?1, ?3, ?2, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)",
       "INSERT INTO StdCost_CustomExpStdDataEntry (FID, FIndex, FCostObjectID, FCostCenterID, "
       "FOperationID, FQty, FNote, FModel) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
       {0, 1, 2, 3, -1, -2, -3, 4},
       {5, 6, 7, 8, 9, 10, 11}},
  };
  const std::string& old_period = v.at("OldYearPeriod");
  const std::string& new_period_text = v.at("NewYearPeriod");
  const int new_year = std::stoi(v.at("NewYear"));
  const int new_period = std::stoi(v.at("NewPeriod"));
  // The counter is moved once per bill type for all the bills, and the numbers are
  // counted out here.
  Statement take(db,
                 "UPDATE t_BillCodeRule SET FCurNo = FCurNo + FStep * ?2 WHERE FBillType = ?1 "
                 "AND FStep > 0 AND FCurNo <= 2147483647 - FStep * ?2");
  Statement rule(db,
                 "SELECT FPrefix, FSerialLength, FStep, FCurNo FROM t_BillCodeRule "
                 "WHERE FBillType = ?1");
  for (const CopyForm& form : kForms) {
    Statement max_id(db, form.max_id);
    max_id.Step();
    int64_t id = sqlite3_column_int64(*max_id, 0) + 1;
    max_id.Done();
    Statement source(db, form.source);
    Statement bill(db, form.insert_bill);
    Statement entry(db, form.insert_entry);
    sqlite3_bind_text(*source, 1, old_period.data(), static_cast<int>(old_period.size()),
                      SQLITE_STATIC);
    int64_t bills = 0;
    while (source.Step()) ++bills;
    source.Done();
    sqlite3_bind_text(*source, 1, old_period.data(), static_cast<int>(old_period.size()),
                      SQLITE_STATIC);
    std::string prefix;
    int width = 1;
    int64_t step = 1, serial = 0;
    if (bills > 0) {
      sqlite3_bind_int(*take, 1, form.bill_type);
      sqlite3_bind_int64(*take, 2, bills);
      take.Step();
      take.Done();
      if (sqlite3_changes(db) != 1) throw std::runtime_error("bill numbers ran out");
      sqlite3_bind_int(*rule, 1, form.bill_type);
      if (!rule.Step()) throw std::runtime_error("no numbering rule");
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*rule, 0));
      prefix = text ? text : "";
      width = std::clamp(sqlite3_column_int(*rule, 1), 1, 20);
      step = sqlite3_column_int64(*rule, 2);
      serial = sqlite3_column_int64(*rule, 3) - step * (bills - 1);
      rule.Done();
    }
    while (source.Step()) {
      char number[64];
      std::snprintf(number, sizeof number, "%s%0*lld", prefix.c_str(), width,
                    static_cast<long long>(serial));
      serial += step;
      sqlite3_bind_int64(*bill, 1, id);
      sqlite3_bind_text(*bill, 2, number, -1, SQLITE_TRANSIENT);
      for (size_t i = 0; i < form.bill_from.size(); ++i) {
        const int at = static_cast<int>(i) + 3;
        switch (form.bill_from[i]) {
          case -1:
            sqlite3_bind_int(*bill, at, new_year);
            break;
          case -2:
            sqlite3_bind_int(*bill, at, new_period);
            break;
          case -3:
            sqlite3_bind_text(*bill, at, new_period_text.data(),
                              static_cast<int>(new_period_text.size()), SQLITE_STATIC);
            break;
          default:
            sqlite3_bind_value(*bill, at, sqlite3_column_value(*source, form.bill_from[i]));
        }
      }
      bill.Step();
      bill.Done();
      sqlite3_bind_int64(*entry, 1, id);
      for (size_t i = 0; i < form.entry_from.size(); ++i)
        sqlite3_bind_value(*entry, static_cast<int>(i) + 2,
                           sqlite3_column_value(*source, form.entry_from[i]));
      entry.Step();
      entry.Done();
      ++id;
    }
  }
}

// Runs the statements of text that the script put into temp.Script, one after the other,
// as the sqlite3 shell runs a file it is told to read (each prepared, run and finalized).
void RunScriptTable(sqlite3* db) {
  Statement script(db, "SELECT text FROM temp.Script");
  if (!script.Step()) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*script, 0));
  if (text) {
    char* error = nullptr;
    if (sqlite3_exec(db, text, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "error";
      sqlite3_free(error);
      throw std::runtime_error("SQLite: " + message);
    }
  }
  script.Done();
}

// A bulk floor script; a line "-- @native:NAME" runs the native step NAME at that
// point, on the same connection and in the script's transaction.
void RunBulkScript(void* db, const std::string& sql, const Values& values) {
  static constexpr std::string_view kNative = "-- @native:";
  size_t at = 0;
  for (;;) {
    size_t mark = sql.find(kNative, at);
    ExecNative(db, sql.substr(at, mark == std::string::npos ? std::string::npos : mark - at));
    if (mark == std::string::npos) return;
    size_t end = sql.find('\n', mark);
    if (end == std::string::npos) end = sql.size();
    const std::string name = sql.substr(mark + kNative.size(), end - mark - kNative.size());
    if (name == "copy-bills-row-by-row") {
      CopyBillsRowByRow(static_cast<sqlite3*>(db), values);
    } else if (name == "run-script") {
      RunScriptTable(static_cast<sqlite3*>(db));
    } else {
      throw std::runtime_error("no native floor step " + name);
    }
    at = end;
  }
}

}  // namespace

void TraceFloorOp(const OpDef& op_def, const std::string& db_path, const std::string& floor_dir) {
  const std::string sql = Fill(FloorScript(op_def, floor_dir), BulkValues(SqliteEngine(), db_path));
  auto* db = static_cast<sqlite3*>(OpenNative(db_path));
  const char* at = sql.c_str();
  while (*at) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    Stopwatch watch;
    if (sqlite3_prepare_v2(db, at, -1, &stmt, &tail) != SQLITE_OK)
      throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db)));
    if (stmt && std::getenv("R7M_BENCH_PLAN")) {
      // The engine's plan first, from the statement's own text.
      sqlite3_stmt* plan = nullptr;
      const std::string text = std::string("EXPLAIN QUERY PLAN ") + sqlite3_sql(stmt);
      if (sqlite3_prepare_v2(db, text.c_str(), -1, &plan, nullptr) == SQLITE_OK && plan) {
        while (sqlite3_step(plan) == SQLITE_ROW)
          std::printf("      plan: %s\n",
                      reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
      }
    }
    if (stmt) {
      int rows = 0;
      while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
      const char* expanded = sqlite3_sql(stmt);
      std::string head(expanded, std::min<size_t>(std::strlen(expanded), 2000));
      for (char& c : head)
        if (c == '\n') c = ' ';
      std::printf("%9.3f ms %6d rows  %s\n", watch.WallMs(), rows, head.c_str());
      sqlite3_finalize(stmt);
    }
    at = tail;
  }
  CloseNative(db);
}

RunTiming RunFloorOp(const OpDef& given, const std::string& db_path, const std::string& floor_dir) {
  const OpDef op_def = AsRun(given);
  const std::string script = FloorScript(op_def, floor_dir);
  RunTiming t;
  if (op_def.calls <= 1) {
    const Values values = BulkValues(SqliteEngine(), db_path);
    const std::string sql = Fill(script, values);
    Stopwatch watch;
    void* db = OpenNative(db_path);
    try {
      RunBulkScript(db, sql, values);
    } catch (...) {
      CloseNative(db);
      throw;
    }
    CloseNative(db);
    t.wall_ms = watch.WallMs();
    t.cpu_ms = watch.CpuMs();
    return t;
  }

  const BuilderData ids = ReadBuilderData(SqliteEngine(), db_path, op_def.calls);
  // Per-call: one open connection, as the library's pooled one is.
  void* db = OpenNative(db_path);
  std::vector<double> each;
  {
    Stopwatch all;
    std::optional<PreparedScript> prepared;
    for (int i = 0; i < op_def.calls; ++i) {
      Stopwatch one;
      // The first call prepares, as the library's first call translates and prepares;
      // the text form compiles its statements at every call, as the sqlite3 shell does.
      if (!prepared || op_def.floor_as_text) prepared.emplace(static_cast<sqlite3*>(db), script);
      prepared->Run(CallValues(op_def, ids, i));
      (i == 0 ? t.first_call_ms : each.emplace_back()) = one.WallMs();
    }
    t.wall_ms = all.WallMs();
    t.cpu_ms = all.CpuMs();
  }
  CloseNative(db);
  t.per_call_ms = Median(each);
  return t;
}

}  // namespace bench
