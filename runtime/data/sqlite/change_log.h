// The rows one transaction of a physical SQLite connection changes, table by table, at a
// cost that grows with the rows changed, not with the tables (Session::RecordChanges).
//
// SQLite's pre-update hook (Debian's libsqlite3 is built with it) reports every row
// that a statement is about to insert, update or delete in a table, with its old and
// new values. The log keeps, per table of the main schema, the rows the transaction
// touched: for each rowid, a digest of the row as it was when first touched (or that
// there was none), and the digest of each later state the hook reports. The report
// compares the first state of each row with its last: gone, new, or some value
// different. So the counts are of content, as a comparison of the whole tables would
// give: an UPDATE that writes the values a row already holds, a row updated and set
// back, and a row inserted and deleted again all leave no count.
// Work undone without the hook hearing of it (a statement that failed, a rollback to a
// savepoint: the connection tells the log, NoteUndo) makes the last states unsure;
// the report then reads the touched rows as they are now instead, in ranges of rowids,
// so that undone work leaves no count either.
//  - Tables of the temp schema (the "#" tables) and of attached databases are not
//    recorded; SQLite itself does not report its own tables (sqlite_sequence).
//  - A WITHOUT ROWID table has no rowid to find its rows by: it is counted as a
//    multiset of rows from the hook's old and new values, where an update shows as a
//    row deleted and one inserted, and work undone by a rollback to a savepoint still
//    counts.
//  - A table made during the recording is reported as created, one dropped as
//    dropped (its rows not counted).
// Thread safety: one thread at a time, the connection's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/data/provider.h"

struct sqlite3;

namespace rt::data::sqlite {

class ChangeLog {
 public:
  // Installs the hook on `db`, which must be inside a transaction. Raises ComError.
  explicit ChangeLog(sqlite3* db);
  ~ChangeLog();  // removes the hook
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // The changed tables, by name with letter case ignored. Raises ComError.
  ChangeReport Report();

  // Called by the hook for each row of a main-schema table about to change; `op` is
  // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE.
  void OnChange(int op, const char* table, int64_t old_rowid, int64_t new_rowid);

  // Told by the connection when work may have been undone without the hook: a
  // statement failed, or a ROLLBACK TO runs.
  void NoteUndo() { undone_ = true; }

 private:
  struct Table {
    std::string name;
    bool has_rowid = true;  // else counted as a multiset
    bool known = true;      // existed at the start (else both ways are kept)
    // The rowids touched: a bit each below kDenseRowids, a set above.
    std::vector<uint64_t> seen;
    std::unordered_set<int64_t> seen_sparse;
    // Each touched rowid once, with the digest of the row when first touched (kAbsent:
    // there was none).
    std::vector<std::pair<int64_t, uint64_t>> firsts;
    // Each state the hook reported after a first touch, in order: the rowid and the
    // digest of the row then (kAbsent: deleted; kPresent: inserted where there was
    // none, its values not needed).
    std::vector<std::pair<int64_t, uint64_t>> lasts;
    // WITHOUT ROWID tables: digest of a row -> rows with it come (+) or gone (-).
    std::unordered_map<uint64_t, int64_t> multiset;
  };
  static constexpr uint64_t kAbsent = 0;   // no digest is 0
  static constexpr uint64_t kPresent = 1;  // nor 1
  static bool FirstTouch(Table& table, int64_t rowid);
  uint64_t DigestOfHookRow(bool old_values);
  // The main schema's tables: lower-case name -> (name, has a rowid).
  std::unordered_map<std::string, std::pair<std::string, bool>> ListTables();
  void CompareRows(Table& table, TableChanges* change);
  static void CompareStates(Table& table, TableChanges* change);

  sqlite3* db_;
  std::unordered_map<std::string, std::pair<std::string, bool>> tables_at_start_;
  std::unordered_map<std::string, Table> touched_;  // by name as SQLite gives it
  // The table of the last change: SQLite gives the same name pointer for a table's rows.
  const char* last_name_ = nullptr;
  Table* last_table_ = nullptr;
  std::string scratch_;
  bool undone_ = false;
};

}  // namespace rt::data::sqlite
