// Where an ODBC connection goes: the ADO connection string of the caller mapped onto
// the ODBC connection string that the driver manager takes, and the engine (and so
// the dialect) that a connection reaches.
//  - "Provider=MSDASQL;Driver=...;..." hands everything but the provider to the
//    driver; the ADO spellings "Data Source" (a DSN), "User ID", "Password" and
//    "Initial Catalog" become DSN, UID, PWD and DATABASE.
//  - "Provider=SQLOLEDB" (and SQLNCLI*, MSOLEDBSQL) with "Data Source=host[,port]" or
//    "host\instance", "Initial Catalog", "User ID", "Password" becomes a connection
//    of a SQL Server ODBC driver: the vendor's when it is installed, else FreeTDS;
//    an "ODBC Driver" key names one explicitly.
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data/connection_string.h"

namespace rt::data::odbc {

struct OdbcTarget {
  std::string odbc_text;             // for SQLDriverConnect; holds the password
  std::vector<std::string> secrets;  // values that no message may show
  std::string data_source;           // server and database, for the "Data Source" property
};

// Maps an ADO connection string (provider MSDASQL or one of SQL Server's) and the
// user and password given to Open. `installed_drivers` lists the driver manager's
// drivers (to choose a SQL Server driver). Raises ComError 3706 for a provider that
// is not an ODBC one, 3001 when the string names no driver or data source.
OdbcTarget MapConnectionString(const ConnectionString& options, const std::string& user,
                               const std::string& password,
                               const std::vector<std::string>& installed_drivers);

// True for the provider names that this mapping serves.
bool IsSqlServerProvider(std::string_view provider);

// The dialect the engine of a connection speaks, from SQLGetInfo(SQL_DBMS_NAME).
enum class Dialect {
  kSqlServer,  // the library's T-SQL goes unchanged
  kPostgres,   // translated by the dialect engine's PostgreSQL generator
};
// nullopt for an engine the data layer has no dialect for.
std::optional<Dialect> DialectOf(std::string_view dbms_name);

namespace testing {
// Sessions opened from now on send every text unchanged with ODBC-bound markers and
// call procedures through the ODBC call escape, whatever the engine: SQL Server's
// path, exercised on the engine at hand. For tests only.
void SendUnchanged(bool on);
}  // namespace testing

}  // namespace rt::data::odbc
