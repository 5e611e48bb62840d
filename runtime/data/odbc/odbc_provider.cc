// The ODBC provider: logical sessions over links (physical ODBC connections) to SQL
// Server or PostgreSQL. The engine a link reaches decides the dialect: SQL Server gets
// the library's T-SQL as sent, with "?" markers and procedure calls bound through
// ODBC; PostgreSQL gets the dialect engine's translation, its batches interpreted
// statement by statement as on SQLite, its procedures kept as T-SQL in the database.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/thread_memo.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/data/odbc/odbc_values.h"
#include "runtime/data/odbc/pg_change_log.h"
#include "runtime/data/odbc/pg_setup.h"
#include "runtime/data/odbc/pg_statements.h"
#include "runtime/data/provider.h"
#include "runtime/tsql/generator.h"
#include "runtime/tsql/interpreter.h"
#include "runtime/tsql/postgres_generator.h"

namespace rt::data::odbc {
namespace {

std::atomic<uint64_t> g_next_session{1};
std::atomic<bool> g_send_unchanged{false};

constexpr int32_t kErrCommand = static_cast<int32_t>(0x80040E14);  // errors in the command
constexpr int32_t kErrFail = static_cast<int32_t>(0x80004005);
// SQLITE_BUSY: the number the embedded engine gives a lock it waited for in vain.
constexpr int32_t kErrBusy = 5;

std::string Between(const std::string& text, const std::string& open, char close) {
  size_t a = text.find(open);
  if (a == std::string::npos) return "";
  a += open.size();
  size_t b = text.find(close, a);
  return b == std::string::npos ? "" : text.substr(a, b - a);
}

// PostgreSQL's diagnostics in SQL Server's numbers and words, for the failures that
// callers recognise (see the SQLite provider for the same list).
int32_t TranslatePostgres(const std::vector<DiagRecord>& records, std::string* description) {
  if (records.empty()) {
    *description = "The PostgreSQL driver reported an error without a message.";
    return kErrFail;
  }
  const DiagRecord& r = records[0];
  std::string m = r.message;
  while (!m.empty() && m[0] == '[') {
    size_t close = m.find(']');
    if (close == std::string::npos) break;
    m.erase(0, close + 1);
  }
  if (m.rfind("ERROR:", 0) == 0) m.erase(0, 6);
  while (!m.empty() && m[0] == ' ') m.erase(0, 1);
  if (size_t cut = m.find(";\nError while"); cut != std::string::npos) m.erase(cut);
  if (size_t cut = m.find("\nError while"); cut != std::string::npos) m.erase(cut);
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ' || m.back() == ';')) m.pop_back();
  const std::string& s = r.state;
  if (s == "42P01") {
    std::string name = Between(m, "relation \"", '"');
    *description = "Invalid object name '" + name + "'. (" + m + ")";
    return 208;
  }
  if (s == "42703") {
    std::string name = Between(m, "column \"", '"');
    *description = "Invalid column name '" + name + "'. (" + m + ")";
    return 207;
  }
  if (s == "23505") {
    // An index made by CREATE UNIQUE INDEX is named "<table>__<index>" by the dialect
    // engine; a key or UNIQUE constraint's index by PostgreSQL ("..._pkey", "..._key").
    std::string index = Between(m, "constraint \"", '"');
    if (index.find("__") != std::string::npos) {
      *description = "Cannot insert duplicate key row in object with unique index '" + index +
                     "'. (" + m + ")";
      return 2601;
    }
    *description =
        "Violation of PRIMARY KEY or UNIQUE constraint: cannot insert duplicate key. (" + m + ")";
    return 2627;
  }
  if (s == "22003") {
    *description = "Arithmetic overflow error converting expression to data type. (" + m + ")";
    return 8115;
  }
  if (s == "22001") {
    *description = "String or binary data would be truncated. (" + m + ")";
    return 2628;
  }
  if (s == "21000") {
    *description =
        "Subquery returned more than 1 value. This is not permitted when the subquery follows =, "
        "!=, <, <= , >, >= or when the subquery is used as an expression. (" + m + ")";
    return 512;
  }
  if (s == "428C9") {
    *description =
        "Cannot insert explicit value for identity column in table when IDENTITY_INSERT is set "
        "to OFF. (" + m + ")";
    return 544;
  }
  if (s == "23502") {
    std::string name = Between(m, "column \"", '"');
    *description = "Cannot insert the value NULL into column '" + name +
                   "'; column does not allow nulls. (" + m + ")";
    return 515;
  }
  if (s == "23514" && m.find("tsql_len_") != std::string::npos) {
    // The length that a text column was declared with (see the PostgreSQL generator).
    *description = "String or binary data would be truncated. (" + m + ")";
    return 2628;
  }
  if (s == "23503" || s == "23514") {
    *description = "The statement conflicted with a constraint. (" + m + ")";
    return 547;
  }
  if (s == "22012") {
    *description = "Divide by zero error encountered.";
    return 8134;
  }
  if (s == "42P07") {
    std::string name = Between(m, "relation \"", '"');
    *description = "There is already an object named '" + name + "' in the database. (" + m + ")";
    return 2714;
  }
  if (s == "22008") {
    *description =
        "The conversion of a varchar data type to a datetime data type resulted in an "
        "out-of-range value. (" + m + ")";
    return 242;
  }
  if (s == "22007" || (s == "22P02" && m.find("type timestamp") != std::string::npos)) {
    *description =
        "Conversion failed when converting date and/or time from character string. (" + m + ")";
    return 241;
  }
  if (s == "22P02" && m.find("type numeric") != std::string::npos) {
    *description = "Error converting data type varchar to numeric. (" + m + ")";
    return 8114;
  }
  if (s == "22P02") {
    *description = "Conversion failed: " + m;
    return 245;
  }
  if (s == "55P03") {
    // A lock wait past the transaction's bound (lock_timeout): the busy error that the
    // embedded engine gives when its busy time-out runs out, so callers see one error.
    *description = m.rfind("database is locked", 0) == 0 ? m : "database is locked: " + m;
    return kErrBusy;
  }
  *description = m;
  return s.rfind("42", 0) == 0 ? kErrCommand : kErrFail;
}

std::shared_ptr<const LinkInfo> SetUpLink(PhysicalConnection& conn, bool first_of_database,
                                          const std::string& data_source) {
  auto info = std::make_shared<LinkInfo>();
  std::string dbms = conn.InfoText(SQL_DBMS_NAME);
  auto dialect = DialectOf(dbms);
  if (!dialect) {
    throw ComError(3706, kOdbcSource,
                   "The database engine '" + dbms +
                       "' is not supported through ODBC (SQL Server and PostgreSQL are).");
  }
  info->dialect = *dialect;
  if (info->dialect == Dialect::kPostgres) {
    conn.SetErrorTranslator(&TranslatePostgres);
    conn.Execute("SET DateStyle = 'ISO, YMD'", {}, false);
    // Reads one mark; creates objects only in a database not yet prepared (pg_setup.h).
    if (first_of_database) PreparePostgresDatabase(conn);
  }
  auto yes = [&](unsigned short what) { return conn.InfoText(what) == "Y"; };
  auto mask = [&](unsigned short what) -> Variant {
    auto m = conn.InfoMask(what);
    return m ? Variant(static_cast<int32_t>(*m)) : Variant::Null();
  };
  info->properties = {
      {"DBMS Name", Variant(dbms)},
      {"DBMS Version", Variant(conn.InfoText(SQL_DBMS_VER))},
      {"Multiple Results", Variant(int32_t{yes(SQL_MULT_RESULT_SETS) ? 1 : 0})},
      {"Like Escape Clause", Variant(yes(SQL_LIKE_ESCAPE_CLAUSE) ? "Y" : "N")},
      {"Integrity Enhancement Facility", Variant(yes(SQL_INTEGRITY))},
      {"Numeric Functions", mask(SQL_NUMERIC_FUNCTIONS)},
      {"String Functions", mask(SQL_STRING_FUNCTIONS)},
      {"System Functions", mask(SQL_SYSTEM_FUNCTIONS)},
      {"Time/Date Functions", mask(SQL_TIMEDATE_FUNCTIONS)},
      {"Data Source", Variant(data_source)},
      {"Provider Name", Variant("MSDASQL")},
      {"Driver Name", Variant(conn.InfoText(SQL_DRIVER_NAME))},
  };
  return info;
}

std::chrono::microseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

class OdbcSession : public Session, public tsql::Backend {
 public:
  explicit OdbcSession(std::shared_ptr<Link> link)
      : link_(std::move(link)), id_(g_next_session++), unchanged_(g_send_unchanged.load()) {
    link_->Users().insert(id_);
    temp_prefix_ = "tmp" + std::to_string(id_) + "_";
  }
  ~OdbcSession() override { Close(); }

  BatchResult Execute(const std::string& text, std::span<const Variant> markers) override {
    Require();
    auto start = std::chrono::steady_clock::now();
    bool trace = TraceEnabled();
    TraceEvent event;
    if (trace) event.sent = text;
    try {
      BatchResult result;
      if (Translated()) {
        std::vector<tsql::Value> params;
        params.reserve(markers.size());
        for (const auto& m : markers) params.push_back(ToEngineValue(m));
        tsql::Interpreter interpreter(*this, Generator());
        interpreter.SetTracing(trace);
        tsql::BatchOutcome outcome = interpreter.RunBatch(text, params);
        if (trace) event.ran = std::move(outcome.ran);
        result = ToBatchResult(outcome);
      } else {
        CheckInjectedFault(text);
        std::vector<BoundValue> bound;
        for (const auto& m : markers) bound.push_back(ToBound(m));
        if (trace) event.ran.push_back(text);
        OdbcResult r = link_->Conn().Execute(text, bound, true);
        result = ToBatchResult(r);
      }
      if (trace) {
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      return result;
    } catch (const ComError& e) {
      if (trace) {
        event.error = e.Description();
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      throw;
    }
  }

  BatchResult CallProcedure(const std::string& name, std::vector<ProcArgument>& args) override {
    Require();
    auto start = std::chrono::steady_clock::now();
    bool trace = TraceEnabled();
    TraceEvent event;
    if (trace) event.sent = "EXEC " + name;
    try {
      BatchResult result = Translated() ? CallInterpreted(name, args, trace ? &event : nullptr)
                                        : CallNative(name, args, trace ? &event : nullptr);
      if (trace) {
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      return result;
    } catch (const ComError& e) {
      if (trace) {
        event.error = e.Description();
        event.elapsed = Since(start);
        EmitTrace(event);
      }
      throw;
    }
  }

  std::vector<std::pair<std::string, Variant>> ProviderProperties() override {
    Require();
    return link_->Info().properties;
  }

  void Close() noexcept override {
    if (!link_) return;
    stale_.clear();
    if (made_temp_) {
      try {
        link_->Conn().Execute(
            "DO $$DECLARE r record; BEGIN FOR r IN SELECT relname FROM pg_class WHERE relnamespace "
            "= "
            "pg_my_temp_schema() AND relkind = 'r' AND relname LIKE '" +
                temp_prefix_ +
                "%' LOOP EXECUTE 'DROP TABLE IF EXISTS pg_temp.' || quote_ident(r.relname); END "
                "LOOP; END$$",
            {}, false);
      } catch (...) {
      }
    }
    if (own_tran_) {
      link_->ChangeBaseline().reset();
      try {
        link_->Conn().EndTransaction(false);
        link_->Conn().SetAutocommit(true);
      } catch (...) {
      }
      own_tran_ = false;
    }
    link_->Users().erase(id_);
    link_.reset();
  }

  // On PostgreSQL, by the log of pg_change_log.h: content, from triggers of the
  // schema's tables, at a cost that grows with the rows changed. Other engines record
  // nothing.
  bool RecordChanges() override {
    Require();
    if (link_->Info().dialect != Dialect::kPostgres || own_tran_ || link_->Conn().Autocommit()) {
      return false;
    }
    if (link_->ChangeBaseline()) return true;
    link_->ChangeBaseline() = StartPostgresChangeLog(link_->Conn());
    return true;
  }
  std::optional<ChangeReport> RecordedChanges() override {
    Require();
    if (!link_->ChangeBaseline()) return std::nullopt;
    return PostgresChangeReport(link_->Conn(), *link_->ChangeBaseline());
  }

  // tsql::Backend (PostgreSQL)
  tsql::RowSet Run(const std::string& sql, std::span<const tsql::Value> params,
                   bool want_rows) override {
    CheckInjectedFault(sql);
    PhysicalConnection& conn = link_->Conn();
    RenewStatisticsFor(sql);
    // A batch's BEGIN TRAN outside a host transaction opens one of its own.
    if (sql == tsql::kPgSavepoint && conn.Autocommit()) {
      conn.SetAutocommit(false);
      own_tran_ = true;
    } else if ((sql == tsql::kPgRelease || sql == tsql::kPgRollbackTo) &&
               (own_tran_ || conn.Autocommit())) {
      if (own_tran_) {
        conn.EndTransaction(sql == tsql::kPgRelease);
        conn.SetAutocommit(true);
        own_tran_ = false;
      }
      return {};
    }
    try {
      OdbcResult r = RunText(conn, sql, params, want_rows);
      tsql::RowSet rows;
      rows.changes = r.row_count < 0 ? 0 : r.row_count;
      for (const auto& c : r.columns) rows.columns.push_back({c.name, DeclaredTypeOf(c)});
      rows.rows.reserve(r.rows.size());
      for (const auto& row : r.rows) {
        std::vector<tsql::Value> out;
        out.reserve(row.size());
        for (size_t i = 0; i < row.size(); ++i) out.push_back(CellToValue(row[i], r.columns[i]));
        rows.rows.push_back(std::move(out));
      }
      return rows;
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }

  // The statement through the one prepared for its shape on this connection when
  // there is one, else as a text with its values. Statements that name this
  // session's temporary tables are never prepared (their names die with it).
  OdbcResult RunText(PhysicalConnection& conn, const std::string& sql,
                     std::span<const tsql::Value> params, bool want_rows) {
    if (made_temp_ && sql.find(temp_prefix_) != std::string::npos) {
      return conn.Execute(tsql::BindPostgresValues(sql, params), {}, want_rows);
    }
    PgStatements& statements = conn.PostgresStatements();
    const std::string execute = statements.ExecuteText(sql, params);
    if (execute.empty()) return conn.Execute(tsql::BindPostgresValues(sql, params), {}, want_rows);
    try {
      return conn.Execute(execute, {}, want_rows);
    } catch (const ComError& e) {
      // A table changed under the prepared statement: its text runs instead.
      if (!PgStatements::IsStale(e.Description())) throw;
      statements.Forget(sql, params);
      return conn.Execute(tsql::BindPostgresValues(sql, params), {}, want_rows);
    }
  }

  // Inside a transaction a run of data statements goes to PostgreSQL as one text: one
  // round trip instead of one per statement (a close sends thousands of single-row
  // INSERTs). Outside one, each statement commits on its own, so they go one by one.
  std::vector<int64_t> RunAll(std::span<const DataStatement> statements) override {
    PhysicalConnection& conn = link_->Conn();
    if (statements.size() < 2 || conn.Autocommit()) return Backend::RunAll(statements);
    std::string text;
    for (const auto& s : statements) {
      CheckInjectedFault(s.sql);
      RenewStatisticsFor(s.sql);
      if (!text.empty()) text += "\n;\n";  // a line comment cannot swallow the separator
      text += tsql::BindPostgresValues(s.sql, s.params);
    }
    try {
      OdbcResult r = conn.Execute(text, {}, false);
      std::vector<int64_t> changes = std::move(r.counts);
      changes.resize(statements.size(), -1);
      return changes;
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }

  // A permanent table that a query filled inside the transaction keeps the statistics
  // it had before (autovacuum cannot see uncommitted rows), so a later statement of the
  // same transaction that reads it is planned for a table a fraction of its size: making
  // a requisition at 300,000 items took a third longer. A large fill, of at least as many
  // rows as the planner believed the table held, marks the table; the first later
  // statement of the transaction that names it renews its statistics first. A table that
  // nothing reads again in the transaction costs nothing.
  void AfterFill(const std::string& table, int64_t rows) override {
    constexpr int64_t kAnalyzeFrom = 5000;
    PhysicalConnection& conn = link_->Conn();
    if (rows < kAnalyzeFrom || conn.Autocommit()) return;
    for (const auto& marked : stale_)
      if (marked == table) return;
    std::string literal;
    for (char c : table) {
      literal += c;
      if (c == '\'') literal += '\'';
    }
    try {
      OdbcResult r = conn.Execute(
          "SELECT reltuples FROM pg_class WHERE oid = to_regclass('" + literal + "')", {}, true);
      if (r.rows.empty() || r.rows[0].empty() || r.rows[0][0].null) return;  // not a table
      const double believed = std::strtod(r.rows[0][0].text.c_str(), nullptr);
      if (believed > 0 && static_cast<double>(rows) < believed) return;
      stale_.push_back(table);
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }

  std::vector<tsql::ColumnMeta> Describe(const std::string& sql) override {
    // The exact types PostgreSQL gives the query's columns (numeric without a scale
    // stays so), read from a table made from it without rows.
    std::string query = tsql::BindPostgresValues(sql, {}, true);
    std::string text =
        "DROP TABLE IF EXISTS pg_temp.r7m_describe; CREATE TEMP TABLE r7m_describe AS SELECT * "
        "FROM (" +
        query +
        ") AS q LIMIT 0; SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE "
        "attrelid = 'pg_temp.r7m_describe'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY "
        "attnum; DROP TABLE pg_temp.r7m_describe";
    try {
      OdbcResult r = link_->Conn().Execute(text, {}, true);
      std::vector<tsql::ColumnMeta> out;
      for (const auto& row : r.rows)
        out.push_back({row[0].text, tsql::TsqlTypeOfPostgres(row[1].text)});
      return out;
    } catch (const ComError& e) {
      throw Demangled(e);
    }
  }

  std::string TempTableName(std::string_view name) override {
    if (!made_temp_) {
      made_temp_ = true;
      link_->MarkTemporaryTables();
    }
    return temp_prefix_ + std::string(name);
  }

 private:
  bool Translated() const { return !unchanged_ && link_->Info().dialect == Dialect::kPostgres; }

  static tsql::Generator& Generator() {
    static tsql::Generator* generator = tsql::MakePostgresGenerator().release();
    return *generator;
  }

  void Require() const {
    if (!link_)
      throw ComError(3704, "ADODB.Connection",
                     "Operation is not allowed when the object is closed.");
  }

  // Renews the statistics of every table marked by AfterFill that `sql` names (as a
  // word, in any case), before `sql` runs. Marks outlive no transaction.
  void RenewStatisticsFor(const std::string& sql) {
    if (stale_.empty()) return;
    PhysicalConnection& conn = link_->Conn();
    if (conn.Autocommit()) {
      stale_.clear();
      return;
    }
    auto word = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '"';
    };
    for (auto it = stale_.begin(); it != stale_.end();) {
      const std::string& name = *it;
      bool named = false;
      for (size_t at = 0; !named && at + name.size() <= sql.size(); ++at) {
        if ((at > 0 && word(sql[at - 1])) ||
            (at + name.size() < sql.size() && word(sql[at + name.size()])))
          continue;
        named = SameText(name, std::string_view(sql).substr(at, name.size()));
      }
      if (!named) {
        ++it;
        continue;
      }
      try {
        conn.Execute("ANALYZE " + name, {}, false);
      } catch (const ComError& e) {
        throw Demangled(e);
      }
      it = stale_.erase(it);
    }
  }

  // Engine messages name "#" tables by their session-private names.
  ComError Demangled(const ComError& e) const {
    std::string text = e.Description();
    for (const std::string& from : {"pg_temp." + temp_prefix_, temp_prefix_}) {
      for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + 1))
        text.replace(pos, from.size(), "#");
    }
    return ComError(e.Number(), e.Source(), text);
  }

  static tsql::SqlType ParameterType(int32_t ado_type) {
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

  BatchResult CallInterpreted(const std::string& name, std::vector<ProcArgument>& args,
                              TraceEvent* event) {
    std::vector<tsql::ProcedureArgument> positional;
    std::vector<size_t> origin;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].direction == kParamReturnValue) continue;
      tsql::ProcedureArgument a;
      a.value = ToEngineValue(args[i].value);
      a.output = args[i].direction == kParamOutput || args[i].direction == kParamInputOutput;
      positional.push_back(std::move(a));
      origin.push_back(i);
    }
    tsql::Interpreter interpreter(*this, Generator());
    interpreter.SetTracing(event != nullptr);
    int64_t returned = 0;
    tsql::BatchOutcome outcome = interpreter.CallProcedure(name, positional, &returned);
    for (size_t k = 0; k < positional.size(); ++k) {
      if (!positional[k].output) continue;
      ProcArgument& arg = args[origin[k]];
      arg.value = EngineValueToVariant(positional[k].value, ParameterType(arg.type));
    }
    for (auto& arg : args)
      if (arg.direction == kParamReturnValue) arg.value = Variant::FromInt64(returned);
    if (event) event->ran = std::move(outcome.ran);
    return ToBatchResult(outcome);
  }

  // SQL Server: the ODBC call escape, the return value first.
  BatchResult CallNative(const std::string& name, std::vector<ProcArgument>& args,
                         TraceEvent* event) {
    std::vector<BoundValue> bound;
    std::vector<size_t> origin;
    bool has_return = false;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].direction != kParamReturnValue) continue;
      BoundValue b;
      b.kind = BoundValue::Kind::kInteger;
      b.return_value = true;
      bound.push_back(b);
      origin.push_back(i);
      has_return = true;
      break;
    }
    std::string marks;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].direction == kParamReturnValue) continue;
      BoundValue b = ToBoundOfType(args[i].value, args[i].type, args[i].size);
      b.output = args[i].direction == kParamOutput || args[i].direction == kParamInputOutput;
      bound.push_back(std::move(b));
      origin.push_back(i);
      marks += marks.empty() ? "?" : ", ?";
    }
    std::string call = std::string("{") + (has_return ? "? = " : "") + "call " + name +
                       (marks.empty() ? "" : "(" + marks + ")") + "}";
    CheckInjectedFault(call);
    if (event) event->ran.push_back(call);
    OdbcResult r = link_->Conn().Execute(call, bound, true);
    for (size_t k = 0; k < bound.size(); ++k) {
      if (bound[k].output || bound[k].return_value)
        args[origin[k]].value = FromBound(bound[k], args[origin[k]].type);
    }
    return ToBatchResult(r);
  }

  static BatchResult ToBatchResult(const OdbcResult& r) {
    BatchResult result;
    result.records_affected = r.row_count;
    if (!r.columns.empty()) {
      ResultSet rs;
      for (const auto& c : r.columns) rs.columns.push_back(DescribeOdbcColumn(c));
      rs.rows.reserve(r.rows.size());
      for (const auto& row : r.rows) {
        std::vector<Variant> out;
        out.reserve(row.size());
        for (size_t i = 0; i < row.size(); ++i) out.push_back(CellToVariant(row[i], r.columns[i]));
        rs.rows.push_back(std::move(out));
      }
      result.first = std::move(rs);
    }
    return result;
  }

  static BatchResult ToBatchResult(tsql::BatchOutcome& outcome) {
    BatchResult result;
    result.records_affected = outcome.records_affected;
    if (!outcome.first) return result;
    tsql::QueryResult& q = *outcome.first;
    ResultSet rs;
    const auto& cols = q.rows.columns;
    for (size_t i = 0; i < cols.size(); ++i) {
      const tsql::Value* sample = nullptr;
      for (const auto& row : q.rows.rows) {
        if (!tsql::IsNull(row[i])) {
          sample = &row[i];
          break;
        }
      }
      rs.columns.push_back(DescribeTypedColumn(cols[i].name, q.types[i], sample));
    }
    rs.rows.reserve(q.rows.rows.size());
    for (const auto& row : q.rows.rows) {
      std::vector<Variant> out;
      out.reserve(row.size());
      for (size_t i = 0; i < row.size(); ++i)
        out.push_back(EngineValueToVariant(row[i], q.types[i]));
      rs.rows.push_back(std::move(out));
    }
    result.first = std::move(rs);
    return result;
  }

  std::shared_ptr<Link> link_;
  uint64_t id_;
  std::string temp_prefix_;
  bool unchanged_;
  bool made_temp_ = false;
  bool own_tran_ = false;
  std::vector<std::string> stale_;  // tables filled in this transaction, not yet analysed
};

class OdbcProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const ConnectionString& options, const std::string& user,
                                const std::string& password) override {
    std::vector<std::string> drivers;
    if (IsSqlServerProvider(options.GetOr("Provider", "MSDASQL")) && !options.Get("ODBC Driver")) {
      drivers = InstalledDrivers();
    }
    // A process opens the same connection string again and again: each thread keeps its
    // last mapping, except where the mapping chose among the installed drivers, which
    // may change meanwhile.
    struct Last {
      std::string key;
      std::shared_ptr<const OdbcTarget> target;
    };
    Last* last = drivers.empty() ? ThreadMemo<Last>() : nullptr;
    std::string key;
    if (last != nullptr) {
      size_t size = user.size() + password.size() + 2;
      for (const auto& [k, v] : options.Pairs()) size += k.size() + v.size() + 2;
      key.reserve(size);
      for (const auto& [k, v] : options.Pairs()) {
        key.append(k).push_back('\0');
        key.append(v).push_back('\0');
      }
      key.append(1, '\1').append(user).push_back('\0');
      key.append(password);
    }
    std::shared_ptr<const OdbcTarget> mapped;
    if (last != nullptr && last->target && last->key == key) {
      mapped = last->target;
    } else {
      mapped =
          std::make_shared<const OdbcTarget>(MapConnectionString(options, user, password, drivers));
      if (last != nullptr) {
        last->key = std::move(key);
        last->target = mapped;
      }
    }
    const OdbcTarget& target = *mapped;
    std::string data_source = target.data_source;
    auto link = AcquireLink(target, [data_source](PhysicalConnection& conn, bool first) {
      return SetUpLink(conn, first, data_source);
    });
    return std::make_unique<OdbcSession>(std::move(link));
  }
};

struct Registration {
  Registration() {
    auto provider = std::make_shared<OdbcProvider>();
    for (const char* name : {"MSDASQL", "MSDASQL.1", "SQLOLEDB", "SQLOLEDB.1", "SQLNCLI",
                             "SQLNCLI10", "SQLNCLI11", "MSOLEDBSQL", "MSOLEDBSQL19"}) {
      RegisterProvider(name, provider);
    }
  }
} const kRegistration;

}  // namespace

namespace testing {
void SendUnchanged(bool on) { g_send_unchanged = on; }
}  // namespace testing

}  // namespace rt::data::odbc
