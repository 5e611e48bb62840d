// The SQLite provider: logical sessions over leased physical connections, running
// T-SQL through the dialect engine.
#include <sqlite3.h>

#include <atomic>
#include <chrono>

#include "runtime/data/provider.h"
#include "runtime/data/sqlite/functions.h"
#include "runtime/data/sqlite/session_pool.h"
#include "runtime/data/sqlite/values.h"

namespace rt::data::sqlite {
namespace {

std::atomic<uint64_t> g_next_session{1};

class SqliteSession : public Session, public tsql::Backend {
 public:
  explicit SqliteSession(std::shared_ptr<Lease> lease)
      : lease_(std::move(lease)), id_(g_next_session++) {
    lease_->Db().Users().insert(id_);
    temp_prefix_ = "#" + std::to_string(id_) + "#";
  }
  ~SqliteSession() override { Close(); }

  BatchResult Execute(const std::string& text, std::span<const Variant> markers) override {
    Require();
    auto start = std::chrono::steady_clock::now();
    TraceEvent event;
    bool trace = TraceEnabled();
    if (trace) event.sent = text;
    BatchResult result;
    try {
      std::vector<tsql::Value> params;
      for (const auto& m : markers) params.push_back(ToEngineValue(m));
      RunPlain(text, params, &result, trace ? &event.ran : nullptr);
    } catch (const ComError& e) {
      if (trace) {
        event.error = e.Description();
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      throw;
    }
    if (trace) {
      event.elapsed = Since(start);
      EmitTrace(event);
    }
    return result;
  }

  BatchResult CallProcedure(const std::string& name, std::vector<ProcArgument>&) override {
    Require();
    throw ComError(2812, "SQLite", "Could not find stored procedure '" + name + "'.");
  }

  std::vector<std::pair<std::string, Variant>> ProviderProperties() override {
    // ODBC function bit masks of what the dialect engine translates for SQLite.
    constexpr int32_t kNumeric = 0x1 | 0x20 | 0x200 | 0x1000 | 0x4000 | 0x100000 | 0x400000;
    constexpr int32_t kString = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 |
                                0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
    constexpr int32_t kSystem = 0x1 | 0x2 | 0x4;
    constexpr int32_t kDateTime = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x400 |
                                  0x800 | 0x1000 | 0x2000 | 0x4000;
    return {
        {"DBMS Name", Variant("SQLite")},
        {"DBMS Version", Variant(std::string(sqlite3_libversion()))},
        {"Multiple Results", Variant(int32_t{0})},  // one result set per execution
        {"Like Escape Clause", Variant("Y")},
        {"Integrity Enhancement Facility", Variant(true)},
        {"Numeric Functions", Variant(kNumeric)},
        {"String Functions", Variant(kString)},
        {"System Functions", Variant(kSystem)},
        {"Time/Date Functions", Variant(kDateTime)},
        {"Data Source", Variant(lease_ ? lease_->Db().Path() : std::string())},
        {"Provider Name", Variant("SQLite")},
    };
  }

  void Close() noexcept override {
    if (!lease_) return;
    try {
      for (const auto& name : lease_->Db().TempTables()) {
        if (name.rfind(temp_prefix_, 0) != 0) continue;
        std::string quoted;
        for (char c : name) {
          if (c == '"') quoted += '"';
          quoted += c;
        }
        lease_->Db().ExecScript("DROP TABLE IF EXISTS temp.\"" + quoted + "\"");
      }
    } catch (...) {
    }
    lease_->Db().Users().erase(id_);
    lease_.reset();
  }

  // tsql::Backend
  tsql::RowSet Run(const std::string& sql, std::span<const tsql::Value> params,
                   bool want_rows) override {
    CheckInjectedFault(sql);
    try {
      return lease_->Db().Run(sql, params, want_rows);
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }
  std::vector<tsql::ColumnMeta> Describe(const std::string& sql) override {
    try {
      return lease_->Db().Describe(sql);
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }
  std::string TempTableName(std::string_view name) override {
    return temp_prefix_ + std::string(name);
  }

 private:
  static std::chrono::microseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  void Require() const {
    if (!lease_) throw ComError(3704, "ADODB.Connection", "Operation is not allowed when the object is closed.");
  }

  // Engine messages name "#" tables by their session-private names; callers know
  // them by their own.
  ComError Demangled(const ComError& e) const {
    std::string text = e.Description();
    for (size_t pos = text.find(temp_prefix_); pos != std::string::npos;
         pos = text.find(temp_prefix_, pos + 1)) {
      text.replace(pos, temp_prefix_.size(), "#");
    }
    return ComError(e.Number(), e.Source(), text);
  }

  // Plain SQLite text, statement by statement (used until the dialect engine runs it).
  void RunPlain(const std::string& text, const std::vector<tsql::Value>& params,
                BatchResult* result, std::vector<std::string>* ran) {
    sqlite3* db = lease_->Db().Handle();
    const char* p = text.c_str();
    const char* end = p + text.size();
    size_t used_params = 0;
    int64_t affected = 0;
    while (p < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &stmt, &tail);
      if (rc != SQLITE_OK) throw ErrorFromSqlite(rc, sqlite3_errmsg(db));
      if (stmt == nullptr) break;
      std::string sql(p, tail);
      sqlite3_finalize(stmt);
      p = tail;
      int count = 0;
      for (char c : sql)
        if (c == '?') ++count;
      std::span<const tsql::Value> mine;
      if (used_params < params.size()) {
        mine = std::span<const tsql::Value>(params).subspan(
            used_params, std::min<size_t>(count, params.size() - used_params));
      }
      used_params += count;
      if (ran) ran->push_back(sql);
      tsql::RowSet rows = Run(sql, mine, !result->first.has_value());
      affected += rows.changes;
      if (!result->first && !rows.columns.empty()) {
        ResultSet rs;
        for (size_t i = 0; i < rows.columns.size(); ++i) {
          tsql::SqlType type = tsql::ParseTypeName(rows.columns[i].declared_type);
          const tsql::Value* sample = nullptr;
          for (const auto& row : rows.rows)
            if (!tsql::IsNull(row[i])) {
              sample = &row[i];
              break;
            }
          rs.columns.push_back(DescribeColumn(rows.columns[i].name, type, sample));
        }
        for (const auto& row : rows.rows) {
          std::vector<Variant> out;
          out.reserve(row.size());
          for (size_t i = 0; i < row.size(); ++i)
            out.push_back(ToVariant(row[i], tsql::ParseTypeName(rows.columns[i].declared_type)));
          rs.rows.push_back(std::move(out));
        }
        result->first = std::move(rs);
      }
    }
    result->records_affected = affected;
  }

  std::shared_ptr<Lease> lease_;
  uint64_t id_;
  std::string temp_prefix_;
};

class SqliteProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const ConnectionString& options, const std::string&,
                                const std::string&) override {
    auto source = options.Get("Data Source");
    if (!source) source = options.Get("Database");
    if (!source || source->empty()) {
      throw ComError(3706, "SQLite", "The connection string names no Data Source.");
    }
    return std::make_unique<SqliteSession>(AcquireLease(*source));
  }
};

struct Registration {
  Registration() {
    auto provider = std::make_shared<SqliteProvider>();
    RegisterProvider("SQLite", provider);
    RegisterProvider("SQLiteOLEDB", provider);
  }
} const kRegistration;

}  // namespace
}  // namespace rt::data::sqlite
