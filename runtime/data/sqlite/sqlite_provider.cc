// The SQLite provider: logical sessions over leased physical connections, running
// T-SQL through the dialect engine.
#include <sqlite3.h>

#include <atomic>
#include <chrono>

#include "runtime/com/object.h"
#include "runtime/data/provider.h"
#include "runtime/data/sqlite/change_log.h"
#include "runtime/data/sqlite/functions.h"
#include "runtime/data/sqlite/session_pool.h"
#include "runtime/data/sqlite/values.h"
#include "runtime/tsql/generator.h"
#include "runtime/tsql/interpreter.h"

namespace rt::data::sqlite {
namespace {

// Session ids start at 1 and are not reused within the process. Each id is entered in the
// connection's user set and written into the prefix of the session's "#" tables, which
// Lease::SweepTemporaryTables parses back as a number.
std::atomic<uint64_t> g_next_session{1};

class SqliteSession : public Session, public tsql::Backend {
 public:
  explicit SqliteSession(std::shared_ptr<Lease> lease)
      : lease_(std::move(lease)), id_(g_next_session++) {
    // The id joins the connection's users before any table is made, so a sweep by another holder
    // of the same physical connection keeps this session's "#" tables.
    lease_->Db().Users().insert(id_);
    // For id 7 the prefix is "#7#". Close and the lease's sweep both find the session's tables by
    // this prefix.
    temp_prefix_ = "#" + std::to_string(id_) + "#";
  }
  ~SqliteSession() override { Close(); }

  // Each batch gets a fresh interpreter over the shared generator, with the markers bound in
  // order. A trace event is emitted on success and also on a ComError, before that error is
  // rethrown; any other exception leaves without a trace.
  BatchResult Execute(const std::string& text, std::span<const Variant> markers) override {
    Require();
    auto start = std::chrono::steady_clock::now();
    TraceEvent event;
    bool trace = TraceEnabled();
    if (trace) event.sent = text;
    BatchResult result;
    try {
      std::vector<tsql::Value> params;
      params.reserve(markers.size());
      for (const auto& m : markers) params.push_back(ToEngineValue(m));
      tsql::Interpreter interpreter(*this, Generator());
      interpreter.SetTracing(trace);
      tsql::BatchOutcome outcome = interpreter.RunBatch(text, params);
      if (trace) event.ran = std::move(outcome.ran);
      result = ToBatchResult(outcome);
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

  BatchResult CallProcedure(const std::string& name, std::vector<ProcArgument>& args) override {
    Require();
    auto start = std::chrono::steady_clock::now();
    bool trace = TraceEnabled();
    TraceEvent event;
    if (trace) event.sent = "EXEC " + name;
    try {
      std::vector<tsql::ProcedureArgument> positional;
      std::vector<size_t> origin;
      // Return-value arguments are skipped, and origin maps each positional index back to its
      // argument. For args [return, in, out], positional holds [in, out] and origin holds [1, 2].
      for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].direction == kParamReturnValue) continue;
        tsql::ProcedureArgument a;
        a.value = ToEngineValue(args[i].value);
        a.output = args[i].direction == kParamOutput || args[i].direction == kParamInputOutput;
        positional.push_back(std::move(a));
        origin.push_back(i);
      }
      tsql::Interpreter interpreter(*this, Generator());
      interpreter.SetTracing(trace);
      int64_t returned = 0;
      tsql::BatchOutcome outcome = interpreter.CallProcedure(name, positional, &returned);
      // Only output and input-output values are written back. Each is converted with the engine
      // type its ADO type reads back as.
      for (size_t k = 0; k < positional.size(); ++k) {
        if (!positional[k].output) continue;
        ProcArgument& arg = args[origin[k]];
        arg.value = ToVariant(positional[k].value, ParameterType(arg.type));
      }
      // Every return-value argument gets the procedure's return code. It stays 0 if the procedure
      // set none.
      for (auto& arg : args)
        if (arg.direction == kParamReturnValue) arg.value = Variant::FromInt64(returned);
      if (trace) {
        event.ran = std::move(outcome.ran);
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      return ToBatchResult(outcome);
    } catch (const ComError& e) {
      if (trace) {
        event.error = e.Description();
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      throw;
    }
  }

  // The masks are reported exactly as given and are not checked against the generator.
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

  // Only this session's tables, found by prefix, are dropped here. Errors are swallowed so Close
  // stays noexcept. The id then leaves the user set, and the shared lease is released. The
  // physical connection goes back to the pool only when its last holder, such as another session
  // or the transaction, lets go. A second call returns at once.
  void Close() noexcept override {
    if (!lease_) return;
    try {
      for (const auto& name : lease_->Db().TempTables()) {
        if (name.rfind(temp_prefix_, 0) != 0) continue;
        lease_->Db().ExecScript("DROP TABLE IF EXISTS temp." + QuoteName(name));
      }
    } catch (...) {
    }
    lease_->Db().Users().erase(id_);
    lease_.reset();
  }

  // Recorded on the physical connection, for every session of the transaction.
  bool RecordChanges() override {
    Require();
    // Outside a transaction nothing is recorded. Inside one, the log lives on the shared physical
    // connection, so every session of the transaction feeds and reads the same log.
    if (!lease_->Db().InTransaction()) return false;
    lease_->Db().StartChangeLog();
    return true;
  }
  std::optional<ChangeReport> RecordedChanges() override {
    Require();
    ChangeLog* log = lease_->Db().CurrentChangeLog();
    if (log == nullptr) return std::nullopt;
    return log->Report();
  }

  // tsql::Backend
  tsql::RowSet Run(const std::string& sql, std::span<const tsql::Value> params,
                   bool want_rows) override {
    CheckInjectedFault(sql);
    try {
      // Engine errors are passed through Demangled, so messages name "#" tables as the caller
      // wrote them.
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
  const std::vector<tsql::ColumnMeta>* TableColumns(const std::string& table) override {
    try {
      return lease_->Db().TableColumns(table);
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }
  std::string TempTableName(std::string_view name) override {
    lease_->Db().NoteTempTables();
    // The returned name starts with "#<id>#", the form Close and the lease's sweep recognise.
    return temp_prefix_ + std::string(name);
  }

 private:
  static tsql::Generator& Generator() {
    // The generator is made once and never destroyed, and every session shares it.
    static tsql::Generator* generator = tsql::MakeSqliteGenerator().release();
    return *generator;
  }

  // The engine type that an ADO parameter type reads back as.
  static tsql::SqlType ParameterType(int32_t ado_type) {
    // An ADO type not listed below reads back as INT.
    switch (ado_type) {
      case kAdDate:
      case kAdDBDate:
      case kAdDBTimeStamp:
        return tsql::ParseTypeName("DATETIME");
      case kAdDecimal:
      case kAdNumeric:
        return tsql::ParseTypeName("DECIMAL(38,10)");
      case kAdCurrency:
        return tsql::ParseTypeName("MONEY");
      case kAdDouble:
      case kAdSingle:
        return tsql::ParseTypeName("FLOAT");
      case kAdBoolean:
        return tsql::ParseTypeName("BIT");
      case kAdChar:
      case kAdWChar:
      case kAdVarChar:
      case kAdVarWChar:
      case kAdLongVarChar:
      case kAdLongVarWChar:
        return tsql::ParseTypeName("NVARCHAR");
      default:
        return tsql::ParseTypeName("INT");
    }
  }

  static std::chrono::microseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  void Require() const {
    if (!lease_)
      throw ComError(3704, "ADODB.Connection",
                     "Operation is not allowed when the object is closed.");
  }

  // Engine messages name "#" tables by their session-private names; callers know
  // them by their own.
  ComError Demangled(const ComError& e) const {
    std::string text = e.Description();
    // The qualified forms are first collapsed to the bare prefix, and then each prefix becomes
    // "#". For id 7, "no such table: temp.#7#orders" becomes "no such table: #orders". The search
    // resumes one past each replacement.
    for (const std::string& long_form : {"temp." + temp_prefix_, "temp.\"" + temp_prefix_}) {
      for (size_t pos = text.find(long_form); pos != std::string::npos;
           pos = text.find(long_form, pos + 1))
        text.replace(pos, long_form.size(), temp_prefix_);
    }
    for (size_t pos = text.find(temp_prefix_); pos != std::string::npos;
         pos = text.find(temp_prefix_, pos + 1)) {
      text.replace(pos, temp_prefix_.size(), "#");
    }
    return ComError(e.Number(), e.Source(), text);
  }

  static ResultSet ToResultSet(tsql::QueryResult& q) {
    ResultSet rs;
    const auto& cols = q.rows.columns;
    // A column's description is sampled from its first non-null value. A column with no rows, or
    // with only nulls, is described with no sample.
    for (size_t i = 0; i < cols.size(); ++i) {
      const tsql::Value* sample = nullptr;
      for (const auto& row : q.rows.rows) {
        if (!tsql::IsNull(row[i])) {
          sample = &row[i];
          break;
        }
      }
      rs.columns.push_back(DescribeColumn(cols[i].name, q.types[i], sample));
    }
    rs.rows.reserve(q.rows.rows.size());
    for (const auto& row : q.rows.rows) {
      std::vector<Variant> out;
      out.reserve(row.size());
      // Each value is converted with its column's type, as given by q.types.
      for (size_t i = 0; i < row.size(); ++i) out.push_back(ToVariant(row[i], q.types[i]));
      rs.rows.push_back(std::move(out));
    }
    return rs;
  }

  static BatchResult ToBatchResult(tsql::BatchOutcome& outcome) {
    BatchResult result;
    // Only the first result set is carried over, with the records-affected count.
    result.records_affected = outcome.records_affected;
    if (outcome.first) result.first = ToResultSet(*outcome.first);
    return result;
  }

  std::shared_ptr<Lease> lease_;
  uint64_t id_;
  std::string temp_prefix_;
};

class SqliteProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const ConnectionString& options, const std::string&,
                                const std::string&) override {
    // "Data Source" is preferred, and "Database" is used when it is absent. If neither is present,
    // or the value is empty, error 3706 is raised.
    auto source = options.Get("Data Source");
    if (!source) source = options.Get("Database");
    if (!source || source->empty()) {
      throw ComError(3706, "SQLite", "The connection string names no Data Source.");
    }
    // ADO's Mode=Read: a connection that only reads (session_pool.h).
    auto mode = options.Get("Mode");
    // Read-only applies when Mode is "Read" (as compared by SameText) or "1". Any other Mode value
    // opens a connection that may write.
    const bool read_only = mode && (SameText(*mode, "Read") || *mode == "1");
    return std::make_unique<SqliteSession>(AcquireLease(*source, read_only));
  }
};

struct Registration {
  // Registration runs during static initialisation, and both provider names share one provider
  // object.
  Registration() {
    auto provider = std::make_shared<SqliteProvider>();
    RegisterProvider("SQLite", provider);
    RegisterProvider("SQLiteOLEDB", provider);
  }
} const kRegistration;

}  // namespace
}  // namespace rt::data::sqlite
