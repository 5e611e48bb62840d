// Where the providers bring a database's native schema steps up to date (see
// native_schema.h): called by the SQLite session pool when a process opens a file's
// first physical connection, and by the PostgreSQL set-up on a database's first
// connection.
#pragma once

namespace rt::data {
namespace sqlite {
class Database;
}
namespace odbc {
class PhysicalConnection;
}

// Runs each needed step in a transaction of its own; a step that fails (a read-only
// file, a lock held too long) is left for a later process. Never raises.
void UpgradeSqliteSchema(sqlite::Database& db) noexcept;

// Runs each needed step on a connection in autocommit. Raises the engine's error (the
// caller turns a lack of rights into its advice).
void UpgradePostgresSchema(odbc::PhysicalConnection& conn);

}  // namespace rt::data
