// The floor: the same work as SQL written for SQLite by hand, run with the SQLite C
// API on a connection with the provider's settings. Bulk operations run their whole
// script (bench/floor/NAME.sql, {Name} placeholders filled) as the sqlite3 shell would;
// per-call operations run their statements with :Name parameters once per call, each
// statement prepared once for the process, as a tuned native program would.
#include <sqlite3.h>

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

using Values = std::map<std::string, std::string>;

Values BulkValues(const std::string& db_path) {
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
  void* db = OpenNative(db_path);
  v["InvTypeInterIDs"] = QueryNative(db, "SELECT FInterID FROM ICPlanAdjPrice ORDER BY FInterID");
  CloseNative(db);
  return v;
}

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

struct ItemIds {
  int next_id = 0;
  int unit = 0;
  std::vector<std::string> existing;
};

ItemIds ReadItemIds(void* db, int calls) {
  ItemIds ids;
  ids.next_id = std::stoi(QueryNative(db, "SELECT max(FItemID) + 1000 FROM t_Item"));
  ids.unit = std::stoi(QueryNative(db, "SELECT min(FMeasureUnitID) FROM t_MeasureUnit"));
  const int count = std::stoi(QueryNative(db, "SELECT count(*) FROM t_ICItem"));
  const int step = std::max(1, count / calls);
  std::string list =
      QueryNative(db, "SELECT FItemID FROM t_ICItem WHERE (rowid - 1) % " + std::to_string(step) +
                          " = 0 ORDER BY FItemID LIMIT " + std::to_string(calls));
  for (size_t at = 0; at < list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    ids.existing.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  while (static_cast<int>(ids.existing.size()) < calls) ids.existing.push_back(ids.existing[0]);
  return ids;
}

std::string FloorScript(const OpSpec& spec, const std::string& floor_dir) {
  std::string script;
  for (size_t at = 0; at < spec.floor_sql.size();) {
    size_t plus = spec.floor_sql.find('+', at);
    if (plus == std::string::npos) plus = spec.floor_sql.size();
    script += ReadText(floor_dir + "/" + spec.floor_sql.substr(at, plus - at)) + "\n";
    at = plus + 1;
  }
  return script;
}

}  // namespace

void TraceFloorOp(const OpSpec& spec, const std::string& db_path, const std::string& floor_dir) {
  const std::string sql = Fill(FloorScript(spec, floor_dir), BulkValues(db_path));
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

RunTiming RunFloorOp(const OpSpec& spec, const std::string& db_path, const std::string& floor_dir) {
  const std::string script = FloorScript(spec, floor_dir);
  RunTiming t;
  if (spec.calls <= 1) {
    const std::string sql = Fill(script, BulkValues(db_path));
    Stopwatch watch;
    void* db = OpenNative(db_path);
    try {
      ExecNative(db, sql);
    } catch (...) {
      CloseNative(db);
      throw;
    }
    CloseNative(db);
    t.wall_ms = watch.WallMs();
    t.cpu_ms = watch.CpuMs();
    return t;
  }

  // Per-call: one open connection, as the library's pooled one is.
  void* db = OpenNative(db_path);
  const ItemIds ids = ReadItemIds(db, spec.calls);
  std::function<Values(int)> values_of;
  const std::string& k = spec.key;
  if (k == "get-system-profile") {
    values_of = [](int) { return Values{{"Category", "IC"}, {"Key", "CurrentYear"}}; };
  } else if (k == "check-eop") {
    values_of = [](int) {
      return Values{{"Year", std::to_string(Scenario::kYear)},
                    {"Period", std::to_string(Scenario::kPeriod)}};
    };
  } else if (k == "builder-insert") {
    values_of = [&](int i) {
      const std::string id = std::to_string(ids.next_id + i);
      return Values{{"FItemID", id},
                    {"FNumber", "BENCH." + id},
                    {"FName", "benchmark item " + std::to_string(i)},
                    {"FUnitID", std::to_string(ids.unit)},
                    {"FErpclsID", std::to_string(1 + i % 3)},
                    {"FPlanPrice", "12.3456"},
                    {"FPriceDecimal", "2"}};
    };
  } else if (k == "builder-update") {
    values_of = [&](int i) {
      return Values{{"FItemID", ids.existing[static_cast<size_t>(i)]},
                    {"FPlanPrice", std::to_string(100 + i) + ".25"},
                    {"FName", "renamed item " + std::to_string(i)}};
    };
  } else {
    CloseNative(db);
    throw std::runtime_error("no floor form of " + k);
  }
  std::vector<double> each;
  {
    Stopwatch all;
    std::optional<PreparedScript> prepared;
    for (int i = 0; i < spec.calls; ++i) {
      Stopwatch one;
      // The first call prepares, as the library's first call translates and prepares.
      if (!prepared) prepared.emplace(static_cast<sqlite3*>(db), script);
      prepared->Run(values_of(i));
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
