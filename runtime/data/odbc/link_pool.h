// Physical ODBC connections ("links"): a small pool per connection string, and the
// sharing of one link by every logical connection of one host transaction, exactly
// as the SQLite provider shares its sessions.
//  - Outside a transaction a logical connection leases a link of its own in
//    autocommit mode; the engine's properties and the database's one-time set-up
//    are read once per link (and per database), so an open from the pool costs no
//    round trip.
//  - Inside a host transaction the first logical connection to a database turns
//    autocommit off on its link and enlists it; later logical connections to the same
//    database in that transaction share it. On PostgreSQL a writing transaction first
//    waits for the database's transaction lock (an advisory lock), so writing host
//    transactions on one database run one after the other, as on the embedded engine;
//    a reading one (host::Access::kRead) takes no lock and is read-only. Every lock wait
//    of the transaction is bounded and ends in the busy error "database is locked".
//    The host's Commit/Rollback ends the transaction with SQLEndTran and gives the link
//    back.
// Thread safety: the pool is shared and locked; a link belongs to one thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/odbc_target.h"

namespace rt::data::odbc {

// What is read once per physical connection.
struct LinkInfo {
  Dialect dialect = Dialect::kSqlServer;
  std::vector<std::pair<std::string, Variant>> properties;  // the provider properties
};

class Link {
 public:
  Link(std::unique_ptr<PhysicalConnection> conn, std::shared_ptr<const LinkInfo> info,
       std::string pool_key)
      : conn_(std::move(conn)), info_(std::move(info)), pool_key_(std::move(pool_key)) {}
  ~Link();
  PhysicalConnection& Conn() { return *conn_; }
  const LinkInfo& Info() const { return *info_; }
  // Logical sessions using this link.
  std::set<uint64_t>& Users() { return users_; }
  // Set when a session made a temporary table here: the link discards them before it
  // goes back to the pool.
  void MarkTemporaryTables() { has_temp_ = true; }

  // The running transaction's row statistics per table (inserted, updated, deleted)
  // when it began recording its changes (pg_change_log.h), for the tables the log does
  // not watch; none when it does not record. Cleared when the transaction ends.
  using RowCounts = std::map<std::string, std::array<int64_t, 3>>;
  std::optional<RowCounts>& ChangeBaseline() { return change_baseline_; }

 private:
  std::unique_ptr<PhysicalConnection> conn_;
  std::shared_ptr<const LinkInfo> info_;
  std::string pool_key_;
  std::set<uint64_t> users_;
  bool has_temp_ = false;
  std::optional<RowCounts> change_baseline_;
};

// Prepares a new physical connection: reads its LinkInfo and makes the database
// ready for the dialect (done once per database and process). Supplied by the
// provider. Raises ComError.
using LinkSetup =
    std::function<std::shared_ptr<const LinkInfo>(PhysicalConnection&, bool first_of_database)>;

// The link for a new logical connection to `target`: the transaction's shared one
// when a host transaction is active, else a pooled autocommit one. Raises ComError.
std::shared_ptr<Link> AcquireLink(const OdbcTarget& target, const LinkSetup& setup);

// Makes the function with which a host transaction takes its PostgreSQL database's
// transaction lock; part of the database's one-time set-up.
std::string PostgresTransactionLockSetupSql();

namespace testing {
// Closes every idle pooled link (tests that drop their databases).
void DrainPool();
// Pooled links idle for longer than `idle` are checked before reuse (10 s by default).
void CheckIdleLinksAfter(std::chrono::milliseconds idle);
// How long a host transaction waits for a lock on PostgreSQL (30 s by default).
void SetTransactionLockWait(std::chrono::milliseconds wait);
}  // namespace testing

}  // namespace rt::data::odbc
