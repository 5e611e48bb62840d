// What a writing command changed, table by table: a snapshot of every table of the
// account set before the operation and one after, both taken inside the command's
// host transaction, compared row by row. The counts are those of the content:
// a row counts as updated when some value of it differs afterwards, so an UPDATE
// that writes the values a row already had changes nothing, and a row inserted and
// deleted again within the operation does not show at all.
//
// The snapshot reads the transaction's own physical connection directly, so it sees
// exactly what the operation's connections see:
//  - SQLite: every table of the main schema; rows are identified by their rowid.
//  - ODBC (PostgreSQL, SQL Server): every base table of the current schema; rows are
//    identified by their primary key, or else by a unique index; a table without
//    either is compared as a multiset of rows, where an update shows as one row
//    deleted and one inserted.
// Other providers are not counted (Snapshot::Counted() is false).
//
// Thread safety: a snapshot is a value; taking one needs the calling thread's host
// transaction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace stdcost {

struct TableChange {
  std::string table;
  int64_t inserted = 0;
  int64_t updated = 0;
  int64_t deleted = 0;
  bool created = false;  // the table did not exist before
  bool dropped = false;  // the table does not exist after
  int64_t Total() const { return inserted + updated + deleted; }
};

class Snapshot {
 public:
  // Reads every table of the database behind `connection_string` (an ADO connection
  // string) as the current host transaction sees it; on SQLite it begins the
  // transaction's session when none is open yet. Raises ComError when the database
  // cannot be read; gives an uncounted snapshot for engines it cannot read.
  static Snapshot Take(const std::string& connection_string);

  bool Counted() const { return counted_; }
  size_t TableCount() const { return tables_.size(); }

  // The tables whose content differs between `before` and `after`, by name (letter
  // case ignored), with the rows inserted, updated and deleted; empty when either
  // snapshot was not counted.
  static std::vector<TableChange> Compare(const Snapshot& before, const Snapshot& after);

 private:
  enum class Identity { kRowid, kKey, kNone };
  struct Table {
    std::string name;
    Identity identity = Identity::kRowid;
    std::unordered_map<int64_t, uint64_t> rows;        // rowid -> digest of the row
    std::unordered_map<std::string, uint64_t> keyed;   // primary key -> digest
    std::unordered_map<uint64_t, int64_t> row_counts;  // digest -> rows (no identity)
  };
  static Snapshot TakeSqlite(const std::string& path);
  static Snapshot TakeOdbc(const std::string& connection_string);

  bool counted_ = false;
  std::map<std::string, Table> tables_;  // lower-case name -> rows
};

}  // namespace stdcost
