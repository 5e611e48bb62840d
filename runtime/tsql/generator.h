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
// A store call's marks (see StoreSite): before its head, after the head, after the value
// and after its tail.
inline constexpr char kStoreOpen = '\x03';
inline constexpr char kStoreValue = '\x04';
inline constexpr char kStoreTail = '\x05';
inline constexpr char kStoreClose = '\x06';

// Where a bound value of a generated statement comes from.
struct ParamRef {
  enum class Kind { kVariable, kMarker };
  Kind kind = Kind::kVariable;
  std::string name;  // variable, lower case, with "@"
  int index = -1;    // marker
};

// A value that an INSERT or UPDATE writes through the engine's store function (which
// rounds to a decimal column's scale and checks its range). Whether the call does
// anything depends on the target column's declared type, which the translation does
// not read: the text keeps the call between marks, "\x03head\x04value\x05tail\x06"
// (the sites in the order of their marks, never nested), and the interpreter leaves
// the head and tail out where Generator::StoreIdle says the call would change nothing.
struct StoreSite {
  std::string table;   // the target: a "#" table's bare name when `temp`
  bool temp = false;
  std::string column;  // empty: by position
  int position = -1;
  SqlType value;       // the value's static type
  // A value that is a plain column of a known table: that table and column.
  std::string source_table;
  bool source_temp = false;
  std::string source_column;
};

struct SqlText {
  std::string text;
  std::vector<StoreSite> stores;  // the text's store calls, in order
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
  // Whether the store call of a site (StoreSite) changes nothing when the target column
  // is declared `column` (as the engine reports it) and the value is of type `value`;
  // `value_is_column`: the value is a column's own, as the engine keeps it.
  virtual bool StoreIdle(const SqlType& column, const SqlType& value, bool value_is_column) const {
    (void)column;
    (void)value;
    (void)value_is_column;
    return false;
  }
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
