#include "runtime/data/odbc/pg_setup.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/data/native_schema_hooks.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/pg_change_log.h"
#include "runtime/tsql/postgres_generator.h"

namespace rt::data::odbc {
namespace {

std::vector<std::string> SetupStatements() {
  std::vector<std::string> statements = tsql::PostgresSetupSql();
  statements.push_back(PostgresTransactionLockSetupSql());
  statements.push_back(PostgresChangeLogSetupSql());
  return statements;
}

// FNV-1a over the statements: any change to the set of objects changes the mark.
std::string Fingerprint(const std::vector<std::string>& statements) {
  uint64_t hash = 14695981039346656037ULL;
  for (const auto& text : statements) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    hash = (hash ^ 0xFF) * 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
  return hex;
}

bool LacksRights(const std::string& description) {
  // A connection that only reads (Mode=Read) never prepares the database either.
  return description.find("permission denied") != std::string::npos ||
         description.find("must be owner") != std::string::npos ||
         description.find("read-only transaction") != std::string::npos;
}

// A failure to make the objects: the engine's error, with advice when the login lacks
// the rights to make them.
[[noreturn]] void AdviseOnRights(const ComError& e) {
  if (!LacksRights(e.Description())) throw e;
  throw ComError(e.Number(), e.Source(),
                 "The database lacks the objects this release of the library needs (or "
                 "holds an earlier release's), and this connection may not create them "
                 "(its login lacks the right, or it only reads). Run `stdcost init` on a "
                 "new database, or a command that writes (such as `stdcost sql \"SELECT "
                 "1\"`) on an existing account set, once as the database's owner; then "
                 "roles with only read and write rights can work in it. (" +
                     e.Description() + ")",
                 e.HelpFile(), e.HelpContext());
}

}  // namespace

std::string PostgresSetupMark() { return "r7m engine objects " + Fingerprint(SetupStatements()); }

void PreparePostgresDatabase(PhysicalConnection& conn) {
  const std::string mark = PostgresSetupMark();
  OdbcResult current =
      conn.Execute("SELECT obj_description(to_regclass('tsql_procedures'), 'pg_class')", {}, true);
  if (!current.rows.empty() && !current.rows[0].empty() && !current.rows[0][0].null &&
      current.rows[0][0].text == mark) {
    // The application's own native steps (native_schema.h) have marks of their own.
    try {
      UpgradePostgresSchema(conn);
    } catch (const ComError& e) {
      AdviseOnRights(e);
    }
    return;
  }
  try {
    for (const auto& sql : SetupStatements()) conn.Execute(sql, {}, false);
    conn.Execute("COMMENT ON TABLE tsql_procedures IS '" + mark + "'", {}, false);
    UpgradePostgresSchema(conn);
  } catch (const ComError& e) {
    AdviseOnRights(e);
  }
}

}  // namespace rt::data::odbc
