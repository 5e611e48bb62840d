// Physical SQLite connections: a small pool per database file, and the sharing of
// one physical connection by every logical connection of one host transaction.
//  - Outside a transaction a logical connection leases a physical connection of its
//    own (autocommit) from the pool; set-up (settings, functions) is done once per
//    physical connection, so an open costs little.
//  - Inside a host transaction the first logical connection to a file begins
//    BEGIN IMMEDIATE on a leased connection and enlists it with the host; later
//    logical connections to the same file in that transaction share it, so they see
//    each other's writes and never wait on one another. The host's Commit/Rollback
//    ends it. Other writing transactions wait for the write lock (busy timeout).
//  - A reading transaction (host::Access::kRead) begins DEFERRED with writes refused:
//    it takes no lock and never waits for a writer.
//  - A connection string with Mode=Read opens the file for reading only (a pool of its
//    own): nothing is created, the journal mode is left alone, and every write is
//    refused by the engine. The -wal/-shm files SQLite needs to read a WAL file are
//    removed again at exit when these reads made them and nobody else uses them.
// Thread safety: the pool is shared and locked; a lease belongs to one thread.
#pragma once

#include <memory>
#include <string>

#include "runtime/data/sqlite/database.h"

namespace rt::data::sqlite {

// A physical connection in use; returned to the pool when the last holder lets go.
class Lease {
 public:
  Lease(std::unique_ptr<Database> db, std::string pool_key)
      : db_(std::move(db)), pool_key_(std::move(pool_key)) {}
  ~Lease();
  Database& Db() { return *db_; }
  // Drops the "#" tables of logical connections that no longer use this connection.
  void SweepTemporaryTables() noexcept;
  // The connection is closed instead of going back to the pool.
  void Discard() noexcept { discard_ = true; }

 private:
  bool discard_ = false;
  std::unique_ptr<Database> db_;
  std::string pool_key_;  // empty: not pooled (a private in-memory database)
};

// The lease for a new logical connection to `path`: the transaction's shared one when
// a host transaction is active, else a pooled autocommit one. `read_only`: a
// connection opened for reading only (see above). Raises ComError.
std::shared_ptr<Lease> AcquireLease(const std::string& path, bool read_only = false);

}  // namespace rt::data::sqlite
