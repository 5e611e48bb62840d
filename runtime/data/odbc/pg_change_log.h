// The rows one PostgreSQL transaction changes, table by table, as content: a row whose
// values are all the same afterwards is not counted (Session::RecordChanges).
//
// Each base table of the schema carries statement-level triggers with transition
// tables (REFERENCING OLD TABLE / NEW TABLE), made the first time a transaction records
// on that table's database and kept from then on. They do nothing unless the
// transaction records (a transaction-local setting); then each statement writes the
// rows it removed (-1) and added (+1), by key and whole-row text, into a temporary log
// of the transaction, with the rows an UPDATE left as they were already cancelled out.
// The report sums the log per key and row text: what remains is, per key, the row
// gone and the row come, so a row updated and set back, inserted and deleted again, or
// written by work that a ROLLBACK TO a savepoint undid (the log's rows go with it)
// leaves no count. The cost grows with the rows changed, not with the tables.
//  - The key is the primary key. In a table without one a row is its own key: an
//    update there is a row deleted and one inserted, as a comparison of the table's
//    rows as a multiset gives. A change of a primary key is likewise a row deleted
//    and one inserted.
//  - TRUNCATE logs the table's rows as deleted before it removes them.
//  - A table made during the recording, or one whose triggers this login may not make,
//    is counted from the transaction's statistics (pg_stat_xact_user_tables), which
//    count row operations, not content (ChangeReport::exact is then false).
#pragma once

#include <string>

#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/provider.h"

namespace rt::data::odbc {

class PhysicalConnection;

// Makes the function that puts the triggers (and each table's trigger function) on the
// schema's tables; part of the database's one-time set-up.
std::string PostgresChangeLogSetupSql();

// Starts recording in the open transaction of `conn`: puts the triggers on the tables
// that lack them (where this login may), makes the log and switches the triggers on.
// Gives the statistics to count the other tables from. Raises ComError.
Link::RowCounts StartPostgresChangeLog(PhysicalConnection& conn);

// What the transaction changed since StartPostgresChangeLog gave `baseline`.
// Raises ComError.
ChangeReport PostgresChangeReport(PhysicalConnection& conn, const Link::RowCounts& baseline);

}  // namespace rt::data::odbc
