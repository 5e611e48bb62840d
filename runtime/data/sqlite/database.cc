#include "runtime/data/sqlite/database.h"

#include <sqlite3.h>

#include <vector>

#include "runtime/com/object.h"
#include "runtime/data/sqlite/change_log.h"
#include "runtime/data/sqlite/functions.h"

namespace rt::data::sqlite {
namespace {

constexpr size_t kStatementCacheSize = 96;
constexpr int kBusyTimeoutMs = 30000;

std::string After(const std::string& message, std::string_view prefix) {
  if (message.compare(0, prefix.size(), prefix) != 0) return "";
  return message.substr(prefix.size());
}

// Whether `sql` may roll work back (a ROLLBACK TO a savepoint), read as loosely as
// can be: a mention of the word in a literal only costs the change log a re-reading.
bool UndoesWork(std::string_view sql) {
  static constexpr std::string_view kWord = "rollback";
  if (sql.size() < kWord.size()) return false;
  for (size_t at = 0; at + kWord.size() <= sql.size(); ++at) {
    if ((sql[at] | 0x20) != 'r') continue;
    size_t i = 1;
    while (i < kWord.size() && (sql[at + i] | 0x20) == kWord[i]) ++i;
    if (i == kWord.size()) return true;
  }
  return false;
}

}  // namespace

ComError ErrorFromSqlite(int rc, const std::string& message) {
  const char* source = "SQLite";
  if (auto name = After(message, "no such table: "); !name.empty()) {
    return ComError(208, source, "Invalid object name '" + name + "'.");
  }
  if (auto name = After(message, "no such column: "); !name.empty()) {
    return ComError(207, source, "Invalid column name '" + name + "'.");
  }
  if (auto name = After(message, "ambiguous column name: "); !name.empty()) {
    return ComError(209, source, "Ambiguous column name '" + name + "'.");
  }
  if (auto what = After(message, "UNIQUE constraint failed: "); !what.empty()) {
    return ComError(
        2627, source,
        "Violation of UNIQUE KEY constraint. Cannot insert duplicate key (" + what + ").");
  }
  if (auto what = After(message, "NOT NULL constraint failed: "); !what.empty()) {
    return ComError(
        515, source,
        "Cannot insert the value NULL into column '" + what + "'; column does not allow nulls.");
  }
  if (auto what = After(message, "CHECK constraint failed: tsql_num_"); !what.empty()) {
    return ComError(245, source,
                    "Conversion failed when converting a varchar value to data type int (column '" +
                        what + "').");
  }
  if (auto what = After(message, "CHECK constraint failed: tsql_int_"); !what.empty()) {
    return ComError(8115, source,
                    "Arithmetic overflow error converting expression to data type int (column '" +
                        what + "').");
  }
  if (auto what = After(message, "CHECK constraint failed: tsql_len_"); !what.empty()) {
    return ComError(2628, source,
                    "String or binary data would be truncated in column '" + what + "'.");
  }
  if (auto what = After(message, "CHECK constraint failed: tsql_dec_"); !what.empty()) {
    return ComError(8114, source,
                    "Error converting data type varchar to numeric (column '" + what + "').");
  }
  if (auto what = After(message, "CHECK constraint failed: tsql_whole_"); !what.empty()) {
    return ComError(102, source,
                    "A number with a fraction written into the int column '" + what +
                        "' by INSERT ... VALUES is not supported by this engine (SQL Server "
                        "truncates it): write CAST(value AS INT).");
  }
  if (message.rfind("Cannot insert explicit value for identity column", 0) == 0)
    return ComError(544, source, message);
  if (message.find("FOREIGN KEY constraint failed") != std::string::npos ||
      message.find("CHECK constraint failed") != std::string::npos) {
    return ComError(547, source, "The statement conflicted with a constraint: " + message);
  }
  // Our own functions raise some of SQL Server's errors in its words.
  if (message.rfind("Operand data type ", 0) == 0) return ComError(8117, source, message);
  if (message.rfind("Arithmetic overflow error", 0) == 0) return ComError(8115, source, message);
  if (message.rfind("Divide by zero error", 0) == 0) return ComError(8134, source, message);
  if (message.rfind("Subquery returned more than 1 value", 0) == 0)
    return ComError(512, source, message);
  if (message.rfind("Conversion failed when converting date", 0) == 0)
    return ComError(241, source, message);
  if (message.rfind("The conversion of a varchar data type to a datetime", 0) == 0)
    return ComError(242, source, message);
  if (message.rfind("Conversion failed when converting", 0) == 0)
    return ComError(245, source, message);
  if (message.rfind("Error converting data type", 0) == 0) return ComError(8114, source, message);
  if (message.rfind("Cannot convert a char value to money", 0) == 0)
    return ComError(235, source, message);
  if (auto name = After(message, "table "); !name.empty()) {
    size_t pos = name.find(" already exists");
    if (pos != std::string::npos) {
      return ComError(
          2714, source,
          "There is already an object named '" + name.substr(0, pos) + "' in the database.");
    }
  }
  return ComError(rc & 0xFF, source, message);
}

std::unique_ptr<Database> Database::Open(const std::string& path, bool read_only) {
  sqlite3* db = nullptr;
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw ComError(rc & 0xFF, "SQLite", "Cannot open database \"" + path + "\": " + message);
  }
  std::unique_ptr<Database> database(new Database(db, path, read_only));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  RegisterTsqlFunctions(db);
  // WAL lets readers run beside the one writer; NORMAL sync is durable across a
  // crash of the process, which is what an embedded account set needs. The page cache
  // may grow to 128 MiB (SQLite's default is 2 MiB): the set-based updates of a large
  // account set touch pages all over its biggest tables, and a small cache spills
  // them to the log and reads them again, so their time grew faster than the rows.
  if (read_only) {
    // Settings of this connection only; the file keeps its journal mode. Reading the
    // schema now refuses a file that is no database before any caller relies on it.
    database->ExecScript(
        "PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-131072; "
        "SELECT count(*) FROM sqlite_master;");
    return database;
  }
  database->ExecScript(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
      "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-131072;");
  return database;
}

Database::~Database() {
  change_log_.reset();
  for (auto& [sql, stmt] : lru_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

ChangeLog& Database::StartChangeLog() {
  if (!change_log_) {
    // Statements compiled without the hook may skip it: SQLite empties a table for a
    // DELETE without WHERE at once, row by row only when a hook is there to be told.
    for (auto& [sql, stmt] : lru_) sqlite3_finalize(stmt);
    lru_.clear();
    cache_.clear();
    change_log_ = std::make_shared<ChangeLog>(db_);
  }
  return *change_log_;
}

void Database::EndChangeLog() noexcept { change_log_.reset(); }

namespace {

// The unique index made by CREATE UNIQUE INDEX on exactly these columns of `table`, or
// "" when the duplicate is a key's or a UNIQUE constraint's (whose indexes SQLite made).
std::string CreatedUniqueIndex(sqlite3* db, const std::string& table,
                               const std::vector<std::string>& columns) {
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT il.name, group_concat(lower(ii.name), ',') FROM pragma_index_list(?1) AS il, "
      "pragma_index_info(il.name) AS ii WHERE il.\"unique\" AND il.origin = 'c' "
      "GROUP BY il.name";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return "";
  }
  std::string wanted;
  for (const auto& c : columns) {
    if (!wanted.empty()) wanted += ',';
    wanted += Lower(c);
  }
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::string found;
  while (found.empty() && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const auto* cols = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (name && cols && wanted == cols) found = name;
  }
  sqlite3_finalize(stmt);
  return found;
}

}  // namespace

void Database::Fail(int rc, const std::string& sql) {
  // What the statement did before it failed is undone without the change hook.
  if (change_log_) change_log_->NoteUndo();
  std::string message = sqlite3_errmsg(db_);
  (void)sql;
  // SQLite words a duplicate in any unique index alike; SQL Server tells an index of
  // CREATE UNIQUE INDEX (2601) from a key or UNIQUE constraint (2627).
  if (auto what = After(message, "UNIQUE constraint failed: "); !what.empty()) {
    std::string table;
    std::vector<std::string> columns;
    size_t at = 0;
    while (at < what.size()) {
      size_t end = what.find(", ", at);
      if (end == std::string::npos) end = what.size();
      std::string item = what.substr(at, end - at);
      size_t dot = item.find('.');
      if (dot != std::string::npos) {
        table = item.substr(0, dot);
        columns.push_back(item.substr(dot + 1));
      }
      at = end + 2;
    }
    std::string index = table.empty() ? "" : CreatedUniqueIndex(db_, table, columns);
    if (!index.empty()) {
      size_t mark = index.find('$');
      throw ComError(
          2601, "SQLite",
          "Cannot insert duplicate key row in object '" + table + "' with unique index '" +
              (mark == std::string::npos ? index : index.substr(mark + 1)) + "' (" + what + ").");
    }
  }
  throw ErrorFromSqlite(rc, message);
}

sqlite3_stmt* Database::Compile(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
  if (stmt == nullptr) throw ComError(102, "SQLite", "Empty statement.");
  return stmt;
}

sqlite3_stmt* Database::Prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }
  sqlite3_stmt* stmt = Compile(sql);
  lru_.emplace_front(sql, stmt);
  cache_[sql] = lru_.begin();
  if (lru_.size() > kStatementCacheSize) {
    sqlite3_finalize(lru_.back().second);
    cache_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return stmt;
}

namespace {

void Bind(sqlite3_stmt* stmt, int index, const tsql::Value& v) {
  switch (v.index()) {
    case 0:
      sqlite3_bind_null(stmt, index);
      break;
    case 1:
      sqlite3_bind_int64(stmt, index, std::get<int64_t>(v));
      break;
    case 2:
      sqlite3_bind_double(stmt, index, std::get<double>(v));
      break;
    case 3: {
      const auto& s = std::get<std::string>(v);
      sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case 4: {
      const auto& b = std::get<std::vector<uint8_t>>(v);
      sqlite3_bind_blob(stmt, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
    case 5: {
      // A decimal as decimal columns hold it: a real while 15 digits hold it, else its
      // text (whole numbers as integers).
      Decimal d = std::get<Decimal>(v).Normalized();
      if (d.Scale() == 0 && d.Digits() <= 18) {
        sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(d.Mantissa()));
      } else if (d.Digits() <= 15) {
        sqlite3_bind_double(stmt, index, d.ToDouble());
      } else {
        std::string s = d.ToString();
        sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      break;
    }
  }
}

tsql::Value ColumnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
      return std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt, i));
    }
    default:
      return std::monostate{};
  }
}

std::vector<tsql::ColumnMeta> Columns(sqlite3_stmt* stmt) {
  std::vector<tsql::ColumnMeta> cols;
  int n = sqlite3_column_count(stmt);
  cols.reserve(n);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const char* decl = sqlite3_column_decltype(stmt, i);
    cols.push_back({name ? name : "", decl ? decl : ""});
  }
  return cols;
}

// Resets a statement whatever happens, so that it holds no lock once used.
struct ResetGuard {
  sqlite3_stmt* stmt;
  ~ResetGuard() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A single-row insert of literals, such as a close sends by the thousand, differs
// from its neighbours only in its values. Its literals become parameters so that one
// prepared statement serves the whole run: strings and whole numbers are bound as
// they are; other numbers are bound as their text behind CAST(? AS REAL), which
// SQLite converts with the same routine it reads a literal with, so the stored value
// is the same to the bit. Only the value list after VALUES is touched, and only when
// it holds nothing but literals, NULL and signs; anything else is left as written.
bool HoistInsertLiterals(const std::string& sql, std::string* shape,
                         std::vector<tsql::Value>* values) {
  static constexpr std::string_view kInsert = "INSERT INTO ";
  static constexpr std::string_view kValues = " VALUES ";
  if (sql.compare(0, kInsert.size(), kInsert) != 0) return false;
  size_t at = sql.find(kValues);
  if (at == std::string::npos) return false;
  // The head (table and columns) must hold no string, so that " VALUES " is the
  // keyword and not text inside a literal.
  if (sql.find('\'', 0) < at) return false;
  size_t i = at + kValues.size();
  const size_t n = sql.size();
  shape->assign(sql, 0, i);
  values->clear();
  bool in_row = false, want_value = false;
  while (i < n) {
    char c = sql[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (!in_row) {
      if (c == '(') {
        in_row = true;
        want_value = true;
        *shape += '(';
        ++i;
        continue;
      }
      if (c == ',' && !values->empty()) {
        *shape += ", ";
        ++i;
        continue;
      }
      return false;
    }
    if (!want_value) {
      if (c == ',') {
        want_value = true;
        *shape += ", ";
      } else if (c == ')') {
        in_row = false;
        *shape += ')';
      } else {
        return false;
      }
      ++i;
      continue;
    }
    if (c == '-' || c == '+') {
      *shape += ' ';  // two signs in a row must not become a "--" comment
      *shape += c;
      ++i;
      continue;
    }
    if (c == '\'') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (sql[i] == '\'') {
          if (i + 1 < n && sql[i + 1] == '\'') {
            text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += sql[i++];
      }
      values->emplace_back(std::move(text));
      *shape += '?';
      want_value = false;
      continue;
    }
    if (IsDigitChar(c) || (c == '.' && i + 1 < n && IsDigitChar(sql[i + 1]))) {
      size_t b = i;
      bool whole = true;
      if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) return false;
      while (i < n && IsDigitChar(sql[i])) ++i;
      if (i < n && sql[i] == '.') {
        whole = false;
        ++i;
        while (i < n && IsDigitChar(sql[i])) ++i;
      }
      if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
        whole = false;
        ++i;
        if (i < n && (sql[i] == '+' || sql[i] == '-')) ++i;
        if (i >= n || !IsDigitChar(sql[i])) return false;
        while (i < n && IsDigitChar(sql[i])) ++i;
      }
      if (i < n && !IsSpace(sql[i]) && sql[i] != ',' && sql[i] != ')') return false;
      std::string text = sql.substr(b, i - b);
      // Up to 18 digits always fits a 64-bit integer; longer ones SQLite reads its own
      // way (as a real past the range, the smallest integer after a minus sign), so
      // they stay in the text.
      if (whole && text.size() <= 18) {
        values->emplace_back(static_cast<int64_t>(std::stoll(text)));
        *shape += '?';
      } else if (!whole) {
        values->emplace_back(std::move(text));
        *shape += "CAST(? AS REAL)";
      } else {
        *shape += text;
      }
      want_value = false;
      continue;
    }
    if ((c == 'N' || c == 'n') && sql.compare(i, 4, "NULL") == 0 &&
        (i + 4 >= n || IsSpace(sql[i + 4]) || sql[i + 4] == ',' || sql[i + 4] == ')')) {
      *shape += "NULL";
      i += 4;
      want_value = false;
      continue;
    }
    return false;
  }
  return !in_row && !values->empty();
}

}  // namespace

tsql::RowSet Database::Run(const std::string& sql, std::span<const tsql::Value> params,
                           bool want_rows) {
  if (params.empty() && HoistInsertLiterals(sql, &shape_, &hoisted_)) {
    // The hoisted values are this call's own: later calls reuse the buffers.
    std::vector<tsql::Value> values;
    values.swap(hoisted_);
    tsql::RowSet result = RunPrepared(shape_, values, want_rows);
    values.swap(hoisted_);
    return result;
  }
  return RunPrepared(sql, params, want_rows);
}

tsql::RowSet Database::RunPrepared(const std::string& sql, std::span<const tsql::Value> params,
                                   bool want_rows) {
  if (change_log_ && UndoesWork(sql)) change_log_->NoteUndo();
  sqlite3_stmt* stmt = Prepare(sql);
  ResetGuard guard{stmt};
  ++runs_;
  int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 0; i < count && i < static_cast<int>(params.size()); ++i)
    Bind(stmt, i + 1, params[i]);
  tsql::RowSet result;
  int ncols = 0;
  for (bool first = true;; first = false) {
    int rc = sqlite3_step(stmt);
    // A statement kept prepared is compiled again by its first step when the schema
    // changed since (a table dropped and made with other columns): its columns are
    // only known once it has stepped.
    if (first && want_rows) {
      result.columns = Columns(stmt);
      ncols = sqlite3_column_count(stmt);
    }
    if (rc == SQLITE_ROW) {
      if (!want_rows) continue;
      std::vector<tsql::Value> row;
      row.reserve(ncols);
      for (int i = 0; i < ncols; ++i) row.push_back(ColumnValue(stmt, i));
      result.rows.push_back(std::move(row));
      continue;
    }
    if (rc == SQLITE_DONE) break;
    Fail(rc, sql);
  }
  if (!sqlite3_stmt_readonly(stmt)) result.changes = sqlite3_changes64(db_);
  return result;
}

std::vector<tsql::ColumnMeta> Database::Describe(const std::string& sql) {
  // A table another connection changed is seen only once a statement of this one steps
  // (the step finds the schema changed and reads it again); and a kept statement gives
  // the columns it was compiled with until it steps. So a look at the schema first,
  // then the query compiled afresh.
  Exec("SELECT 1 FROM sqlite_master LIMIT 0");
  sqlite3_stmt* stmt = Compile(sql);
  std::vector<tsql::ColumnMeta> columns = Columns(stmt);
  sqlite3_finalize(stmt);
  return columns;
}

void Database::ExecScript(const std::string& sql) {
  ++runs_;
  if (change_log_ && UndoesWork(sql)) change_log_->NoteUndo();
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    if (change_log_) change_log_->NoteUndo();
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw ErrorFromSqlite(rc, message);
  }
}

const std::vector<tsql::ColumnMeta>* Database::TableColumns(const std::string& table) {
  auto version = [&](const char* sql) -> int64_t {
    sqlite3_stmt* stmt = Prepare(sql);
    ResetGuard guard{stmt};
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) Fail(rc, sql);
    return sqlite3_column_int64(stmt, 0);
  };
  if (columns_checked_ != runs_) {
    int64_t main_version = version("PRAGMA main.schema_version");
    int64_t temp_version = version("PRAGMA temp.schema_version");
    if (main_version != main_version_ || temp_version != temp_version_) columns_.clear();
    main_version_ = main_version;
    temp_version_ = temp_version;
    columns_checked_ = runs_;
  }
  std::string key = Lower(table);
  auto it = columns_.find(key);
  if (it == columns_.end()) {
    std::vector<tsql::ColumnMeta> columns;
    static const std::string kSql = "SELECT name, type FROM pragma_table_xinfo(?1) ORDER BY cid";
    sqlite3_stmt* stmt = Prepare(kSql);
    ResetGuard guard{stmt};
    sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      auto text = [&](int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return std::string(t ? t : "");
      };
      columns.push_back(tsql::ColumnMeta{text(0), text(1)});
    }
    if (rc != SQLITE_DONE) Fail(rc, kSql);
    it = columns_.emplace(std::move(key), std::move(columns)).first;
  }
  return it->second.empty() ? nullptr : &it->second;
}

bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::vector<std::string> Database::TempTables() {
  if (!may_hold_temp_tables_) return {};
  auto rows = Run("SELECT name FROM temp.sqlite_master WHERE type='table'", {}, true);
  std::vector<std::string> names;
  for (auto& row : rows.rows)
    if (auto* s = std::get_if<std::string>(&row[0])) names.push_back(*s);
  // Inside a transaction a rollback may still bring back tables dropped in it.
  if (names.empty() && !InTransaction()) may_hold_temp_tables_ = false;
  return names;
}

}  // namespace rt::data::sqlite
