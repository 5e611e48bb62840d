// One physical SQLite connection with the settings and functions the dialect engine
// relies on (WAL, busy timeout, foreign keys, the TSQL collation, ROUND, LIKE and
// the date functions), and a cache of prepared statements. Every call of the C API
// goes through one checked helper that turns a failure into a ComError.
// Thread safety: one thread at a time.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/tsql/backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rt::data::sqlite {

class ChangeLog;  // change_log.h

class Database {
 public:
  // Opens (creating when missing) the database file. Raises ComError.
  // `read_only`: opens an existing file for reading only (SQLITE_OPEN_READONLY): the
  // engine refuses every write, nothing is created and the journal mode is left as the
  // file has it; the schema is read once, so a file that is no database fails here.
  static std::unique_ptr<Database> Open(const std::string& path, bool read_only = false);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Path() const { return path_; }
  bool ReadOnly() const { return read_only_; }
  sqlite3* Handle() const { return db_; }

  // Runs one statement (no trailing text allowed). Raises ComError.
  tsql::RowSet Run(const std::string& sql, std::span<const tsql::Value> params, bool want_rows);
  // Column names and declared types of a query, without running it.
  std::vector<tsql::ColumnMeta> Describe(const std::string& sql);
  // Runs a text of plain statements without results (set-up work).
  void ExecScript(const std::string& sql);
  // Runs one statement without results from the statement cache: the BEGIN, COMMIT
  // and ROLLBACK of every transaction, which sqlite3_exec would compile each time.
  void Exec(const std::string& sql) { RunPrepared(sql, {}, false); }

  // The columns of the table `table` in order with their declared types (temp tables
  // first, then the main schema's), null when there is none. Kept per table until a
  // schema's version changes; the result stays valid until the next statement runs.
  const std::vector<tsql::ColumnMeta>* TableColumns(const std::string& table);

  bool InTransaction() const;
  // Names of the tables in the temp schema.
  std::vector<std::string> TempTables();

  // Whether "#" tables may exist in the temp schema: set when a session names one,
  // cleared when a look outside any transaction finds none. Closing sessions and
  // returning the connection to the pool look for leftovers only while it is set.
  void NoteTempTables() { may_hold_temp_tables_ = true; }
  bool MayHoldTempTables() const { return may_hold_temp_tables_; }

  // The device and inode of the file when the pool handed the connection out.
  void SetFileIdentity(uint64_t device, uint64_t inode) { file_identity_ = {device, inode}; }
  std::pair<uint64_t, uint64_t> FileIdentity() const { return file_identity_; }

  // Logical sessions currently using this connection.
  std::set<uint64_t>& Users() { return users_; }

  // The record of the rows the running transaction changes (change_log.h): started on
  // demand, ended with the transaction. StartChangeLog keeps a log that runs; raises
  // ComError.
  ChangeLog& StartChangeLog();
  ChangeLog* CurrentChangeLog() const { return change_log_.get(); }
  void EndChangeLog() noexcept;

 private:
  explicit Database(sqlite3* db, std::string path, bool read_only)
      : db_(db), path_(std::move(path)), read_only_(read_only) {}
  // `sql` compiled into a new statement; raises the engine's error.
  sqlite3_stmt* Compile(const std::string& sql);
  // The statement kept for `sql`, compiled on first use.
  sqlite3_stmt* Prepare(const std::string& sql);
  tsql::RowSet RunPrepared(const std::string& sql, std::span<const tsql::Value> params,
                           bool want_rows);
  [[noreturn]] void Fail(int rc, const std::string& sql);

  sqlite3* db_;
  std::string path_;
  bool read_only_ = false;
  std::set<uint64_t> users_;
  bool may_hold_temp_tables_ = false;
  std::pair<uint64_t, uint64_t> file_identity_{0, 0};
  std::shared_ptr<ChangeLog> change_log_;  // shared: its type is complete in database.cc only
  // Statements run so far: the schema versions behind `columns_` are read again only
  // after one ran.
  uint64_t runs_ = 0;
  uint64_t columns_checked_ = ~uint64_t{0};
  int64_t main_version_ = -1;
  int64_t temp_version_ = -1;
  // Tables' columns by lower-case name (an empty list: no such table).
  std::unordered_map<std::string, std::vector<tsql::ColumnMeta>> columns_;
  // Scratch of the literal hoisting of single-row inserts (see Run).
  std::string shape_;
  std::vector<tsql::Value> hoisted_;
  // Prepared statements by text, most recently used first.
  std::list<std::pair<std::string, sqlite3_stmt*>> lru_;
  std::unordered_map<std::string, std::list<std::pair<std::string, sqlite3_stmt*>>::iterator>
      cache_;
};

// Makes a ComError of an SQLite failure, with a SQL-Server-like number for the
// failures callers recognise (208 invalid object, 207 invalid column, 2627 duplicate
// key, 515 null into not-null column, 547 constraint conflict); otherwise the SQLite
// result code.
ComError ErrorFromSqlite(int rc, const std::string& message);

}  // namespace rt::data::sqlite
