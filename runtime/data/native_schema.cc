/*
 * Keeps a process-wide list of schema steps, each with a check query and the SQL to run when the
 * check reports it needed, and applies them in registration order. RunNativeSchemaSteps works
 * through a connection already open in the host transaction: SQLite through that session's leased
 * database, PostgreSQL through its existing ODBC link, and SQL Server is skipped. The two Upgrade
 * functions apply the same steps directly to a physical database or connection.
 */
#include "runtime/data/native_schema.h"

#include <variant>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/native_schema_hooks.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/data/sqlite/session_pool.h"
#include "runtime/host/transaction.h"

namespace rt::data {
namespace {

constexpr char kSource[] = "NativeSchema";

std::vector<NativeSchemaStep>& Steps() {
  // Allocated and never freed, so registrations made during static initialisation find it ready
  // and it is never destroyed at shutdown.
  static auto* steps = new std::vector<NativeSchemaStep>;
  return *steps;
}

// A step is needed only when the first column of the first row is a non-zero integer; no row,
// null, text or 0 all mean not needed.
bool SqliteNeeded(sqlite::Database& db, const NativeSchemaStep& step) {
  tsql::RowSet rows = db.Run(step.sqlite_needed, {}, true);
  if (rows.rows.empty() || rows.rows[0].empty()) return false;
  const tsql::Value& v = rows.rows[0][0];
  return std::holds_alternative<int64_t>(v) && std::get<int64_t>(v) != 0;
}

bool PostgresNeeded(odbc::PhysicalConnection& conn, const NativeSchemaStep& step) {
  odbc::OdbcResult r = conn.Execute(step.postgres_needed, {}, true);
  // Only "1", "t" or "true" count as needed; "0", "f", null or no row do not.
  return !r.rows.empty() && !r.rows[0].empty() && !r.rows[0][0].null &&
         (r.rows[0][0].text == "1" || r.rows[0][0].text == "t" || r.rows[0][0].text == "true");
}

}  // namespace

bool RegisterNativeSchemaStep(NativeSchemaStep step) {
  Steps().push_back(std::move(step));
  return true;
}

const std::vector<NativeSchemaStep>& NativeSchemaSteps() { return Steps(); }

void RunNativeSchemaSteps(Connection& connection) {
  // Without a host transaction there is no shared session to reuse, so the call is refused.
  if (host::CurrentTransaction() == nullptr) {
    throw ComError(kErrInvalidProcCall, kSource,
                   "Native schema steps run inside the host transaction of the connection");
  }
  ConnectionString options = ConnectionString::Parse(connection.ConnectionString());
  // A string without Provider falls to the ODBC path below.
  std::string provider = options.GetOr("Provider", "MSDASQL");
  if (SameText(provider, "SQLite") || SameText(provider, "SQLiteOLEDB")) {
    auto source = options.Get("Data Source");
    if (!source) source = options.Get("Database");
    if (!source || source->empty())
      throw ComError(3706, "SQLite", "The connection string names no Data Source.");
    // In the transaction this is the connection's own physical connection.
    auto lease = sqlite::AcquireLease(*source);
    for (const auto& step : Steps())
      if (SqliteNeeded(lease->Db(), step)) lease->Db().ExecScript(step.sqlite_script);
    return;
  }
  // SQL Server keeps such objects in T-SQL of its own: nothing here is for it.
  if (odbc::IsSqlServerProvider(provider)) return;
  odbc::OdbcTarget target = odbc::MapConnectionString(options, "", "", {});
  // The factory raises instead of connecting, so this only succeeds when the transaction already
  // holds a link for this target.
  auto link = odbc::AcquireLink(
      target, [](odbc::PhysicalConnection&, bool) -> std::shared_ptr<const odbc::LinkInfo> {
        throw ComError(kErrInvalidProcCall, kSource,
                       "Native schema steps need the connection already open in the transaction");
      });
  if (link->Info().dialect != odbc::Dialect::kPostgres) return;
  for (const auto& step : Steps()) {
    if (!PostgresNeeded(link->Conn(), step)) continue;
    for (const auto& sql : step.postgres_statements) link->Conn().Execute(sql, {}, false);
  }
}

void UpgradeSqliteSchema(sqlite::Database& db) noexcept {
  for (const auto& step : Steps()) {
    try {
      if (!SqliteNeeded(db, step)) continue;
      // IMMEDIATE takes the write lock before the re-check, so a step made concurrently by another
      // process is seen and skipped.
      db.ExecScript("BEGIN IMMEDIATE");
      try {
        // Another process may have made it meanwhile.
        if (SqliteNeeded(db, step)) db.ExecScript(step.sqlite_script);
        db.ExecScript("COMMIT");
      } catch (...) {
        db.ExecScript("ROLLBACK");
        throw;
      }
    } catch (...) {
      // A file this process may not write keeps its old schema; the library works on it
      // as before.
    }
  }
}

// Unlike the SQLite upgrade, errors propagate and no transaction is opened here.
void UpgradePostgresSchema(odbc::PhysicalConnection& conn) {
  for (const auto& step : Steps()) {
    if (!PostgresNeeded(conn, step)) continue;
    for (const auto& sql : step.postgres_statements) conn.Execute(sql, {}, false);
  }
}

}  // namespace rt::data
