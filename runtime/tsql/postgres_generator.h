// The PostgreSQL generator of the dialect engine, and what a PostgreSQL session
// needs besides it: the one-time set-up of a database (citext, the table that keeps
// procedure bodies, a few operators that give "+" its T-SQL meanings) and the binding
// of values into generated statements.
//
// Generated statements mark bound values as $1, $2 ... (outside string literals);
// BindPostgresValues writes each value in their place as a literal. Literals rather
// than server-side parameters: an untyped literal takes the type of what it is
// compared with or stored into ('2011' against an int column is the number 2011, a
// date text against a timestamp column a timestamp), which is what T-SQL does with a
// value of another type.
// Thread safety: stateless; results are values.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/tsql/backend.h"
#include "runtime/tsql/generator.h"

namespace rt::tsql {

std::unique_ptr<Generator> MakePostgresGenerator();

// Statements that prepare a database for the generator's output, each safe to run
// again. Needs a role that may create extensions and tables in the database (the
// owner; citext is a trusted extension).
std::vector<std::string> PostgresSetupSql();

// `sql` with each $n replaced by the literal of values[n-1] (NULL when absent).
// `describe_only` writes NULL for every value (a query run only for its columns).
std::string BindPostgresValues(const std::string& sql, std::span<const Value> values,
                               bool describe_only = false);

// The PostgreSQL literal of a value: numbers as numbers (negative ones in
// parentheses), texts quoted with quotes doubled, bytes as bytea.
std::string PostgresLiteral(const Value& value);

// The type PostgreSQL gives the literal PostgresLiteral writes for `value`: "int4",
// "int8", "numeric", "float8", "bytea", or "unknown" for a text and for NULL (which
// take the type of the place they stand in).
const char* PostgresLiteralType(const Value& value);

// A $n marker of a generated statement: the "$", one past its last digit, and n.
struct PostgresMarker {
  size_t begin;
  size_t end;
  size_t index;
};
// The markers of `sql` in order; quoted texts and names and "$$" bodies hold none.
std::vector<PostgresMarker> FindPostgresMarkers(std::string_view sql);

// The T-SQL type name (as ParseTypeName reads it) of a PostgreSQL type as
// format_type() writes it: "numeric(23,10)" -> "DECIMAL(23,10)", "numeric" ->
// "DECIMAL(0,0)" (any scale), "citext" -> "NVARCHAR", "timestamp without time zone"
// -> "DATETIME"; empty for types the dialect engine has no name for.
std::string TsqlTypeOfPostgres(const std::string& pg_type);

// The statements of PostgreSQL's own transaction control inside a batch
// (BEGIN TRAN and its end), so that a session can tell them apart.
inline constexpr char kPgSavepoint[] = "SAVEPOINT tsql_tran";
inline constexpr char kPgRelease[] = "RELEASE SAVEPOINT tsql_tran";
inline constexpr char kPgRollbackTo[] = "ROLLBACK TO SAVEPOINT tsql_tran";

}  // namespace rt::tsql
