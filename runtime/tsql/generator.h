// A generator turns the neutral tree into one engine's SQL. The batch interpreter
// asks it for the engine statements of each T-SQL statement and for the small
// queries it runs itself (conditions, expressions, SELECT INTO's table). One
// generator per engine; each is mostly tables of renames and type mappings.
//
// Generated texts mark "#" table names as "\x01name\x02"; the interpreter replaces
// the marks with the session's own names, so one translation serves every session.
// Thread safety: generators are stateless; their results are values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tsql/ast.h"
#include "runtime/tsql/backend.h"

namespace rt::tsql {

inline constexpr char kTempOpen = '\x01';
inline constexpr char kTempClose = '\x02';

// Where a bound value of a generated statement comes from.
struct ParamRef {
  enum class Kind { kVariable, kMarker };
  Kind kind = Kind::kVariable;
  std::string name;  // variable, lower case, with "@"
  int index = -1;    // marker
};

struct SqlText {
  std::string text;
  std::vector<ParamRef> params;  // bound as 1..N in this order
  bool has_temp = false;         // text holds "#" table marks
  // A permanent table that the statement fills from a query (engine's name; empty for
  // anything else): the backend is told how many rows went in (Backend::AfterFill).
  std::string fills_table;
};

// The declared types of the variables in scope (names lower case, with "@").
using VariableTypes = std::map<std::string, SqlType>;

// A column of a table that SELECT INTO creates.
struct OutputColumn {
  std::string name;
  SqlType type;  // kUnknown: keep the values as the query gives them
  bool identity = false;
};

class Generator {
 public:
  virtual ~Generator() = default;
  virtual const char* EngineName() const = 0;
  // True when the engine keeps exact decimals (tsql::Value's Decimal): the interpreter
  // then holds a number written with a point as one, not as a double.
  virtual bool KeepsExactDecimals() const { return false; }

  // The engine statements of a data or definition statement (SELECT without INTO or
  // assignments, INSERT, UPDATE, DELETE, CREATE/DROP TABLE/VIEW/INDEX, TRUNCATE,
  // ALTER TABLE ADD). Raises ComError for what the engine cannot express.
  virtual std::vector<SqlText> Statement(const Stmt& stmt, const VariableTypes& vars) = 0;
  // A query; `ignore_into` leaves out SELECT INTO and reads assignment items as
  // plain columns.
  virtual SqlText Query(const Select& select, const VariableTypes& vars, bool ignore_into) = 0;
  // A one-row query of one expression.
  virtual SqlText Scalar(const Expr& expr, const VariableTypes& vars) = 0;
  // A one-row query giving 1 when the condition holds, else 0.
  virtual SqlText Condition(const Expr& expr, const VariableTypes& vars) = 0;
  // The table that SELECT INTO makes, and the statement that fills it.
  virtual SqlText CreateTable(const Name& target, const std::vector<OutputColumn>& columns) = 0;
  virtual SqlText InsertFromQuery(const Name& target, const SqlText& query) = 0;
  // The static type of an expression, as far as it can be known without the schema.
  virtual SqlType StaticType(const Expr& expr, const VariableTypes& vars) = 0;
  // How a literal (number, string, NULL) reads in the value list of an INSERT ... VALUES
  // that Statement() makes: the same text, character for character. Empty for any other
  // expression. A long batch of single-row inserts reuses the rest of the statement.
  virtual std::string InsertLiteral(const Expr& expr) = 0;

  // Keeping procedures in the database: (name) -> body; (name, params, body); (name).
  virtual std::string LoadProcedureSql() const = 0;
  virtual std::string SaveProcedureSql() const = 0;
  virtual std::string DropProcedureSql() const = 0;
  // Transaction statements inside a batch (nested in whatever the host began).
  virtual std::vector<std::string> BeginTransactionSql() const = 0;
  virtual std::vector<std::string> CommitTransactionSql() const = 0;
  virtual std::vector<std::string> RollbackTransactionSql() const = 0;
};

std::unique_ptr<Generator> MakeSqliteGenerator();

}  // namespace rt::tsql
