// Creates the suite's database: the permanent tables (schema.sql, and components.sql for
// the suite components' own), the three stored procedures, the result tables of cost
// type 1 and the reference data of a new account set, all from the T-SQL scripts of
// suite/db, sent through the data access layer like any other T-SQL (so the dialect
// engine translates them for SQLite and PostgreSQL).
//
// Installing is all or nothing: it runs inside one host transaction, and a database
// that already has the suite's schema is refused before anything is written.
// Thread safety: functions only; a connection belongs to the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/data/ado.h"

namespace suite::setup {

// Error numbers of the installer and the sample generator (vbObjectError range, apart
// from the suite components' own). Bad arguments raise 5, as the automation runtime.
inline constexpr int32_t kErrSchemaExists = static_cast<int32_t>(0x80042101);
inline constexpr int32_t kErrNoSchema = static_cast<int32_t>(0x80042102);
inline constexpr int32_t kErrNotNewAccountSet = static_cast<int32_t>(0x80042103);
inline constexpr int32_t kErrNoDataTypeCatalogue = static_cast<int32_t>(0x80042104);
inline constexpr int32_t kErrScriptFailed = static_cast<int32_t>(0x80042105);

inline constexpr char kInstallerSource[] = "SuiteSetup.Installer";

// Installs the suite's database in the database named by `connection_string` (ADO
// style, e.g. "Provider=SQLite;Data Source=x.db"). Runs as one host transaction
// (joining the caller's when there is one): on any error nothing stays.
// Raises kErrSchemaExists, changing nothing, when the database already holds
// t_SystemProfile; kErrNoDataTypeCatalogue when the engine's DBMS Name has no rows in
// the data-type catalogue; kErrScriptFailed (with the script, the batch number and the
// engine's description) when a batch fails; the data layer's error when the database
// cannot be reached.
void InstallSuiteDatabase(const std::string& connection_string);

// The same on an open connection. The work is atomic when the connection belongs to a
// host transaction (opened while one is active, which enlists it); the caller owns the
// connection and its transaction.
void InstallSuiteDatabase(rt::data::Connection& connection);

// Creates the nine result tables of cost type `cost_type_id` (StdCost_CostCalResult_N
// and the eight others) from costtype_tables.sql. Raises 5 when the id is not a
// positive whole number, kErrScriptFailed when a table already exists or a batch fails.
void CreateCostTypeTables(rt::data::Connection& connection, int32_t cost_type_id);

// True when the database holds the suite's schema (its table t_SystemProfile).
// Leaves no trace and raises only when the connection itself fails.
bool HasSuiteSchema(rt::data::Connection& connection);

// True when the database has a table (or view) named `table` (letter case ignored).
bool TableExists(rt::data::Connection& connection, const std::string& table);

// The DBMS Name that the connection's provider reports ("SQLite", "PostgreSQL",
// "Microsoft SQL Server"), read from the connection's properties after a refresh.
std::string DbmsName(rt::data::Connection& connection);

}  // namespace suite::setup
