// What a writing command changed, table by table, as the data access layer records it
// for the command's host transaction (rt::data::Connection::RecordChanges): the cost
// grows with the rows changed, not with the tables, and nothing of the account set is
// read twice.
//  - SQLite: counts of content. A row counts as updated when some value of it differs
//    afterwards, so an UPDATE that writes the values a row already had changes nothing,
//    and a row inserted and deleted again within the operation does not show.
//  - PostgreSQL: counts of content too, by primary key (see ChangeReport::exact for the
//    tables the server counts as row operations).
//  - Other engines are not counted (ChangeCounter::Counted() is false).
// Thread safety: a counter belongs to the thread of the host transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt::data {
class Connection;
}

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

class ChangeCounter {
 public:
  // Starts counting the changes of the current host transaction on the account set of
  // `connection_string` (an ADO connection string); on SQLite this begins the
  // transaction's session when none is open yet. Raises ComError when the database
  // cannot be reached; an engine that cannot count gives an uncounted counter.
  explicit ChangeCounter(const std::string& connection_string);
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  bool Counted() const { return recording_; }

  // The tables changed since the counter began, by name with letter case ignored;
  // empty when not counted. Raises ComError.
  std::vector<TableChange> Changes();

 private:
  std::shared_ptr<rt::data::Connection> connection_;
  bool recording_ = false;
};

}  // namespace stdcost
