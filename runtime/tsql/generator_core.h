// The typed core that every engine's generator is built on. It holds what T-SQL means
// whatever the engine: the static types of expressions (SQL Server's rules for the
// result of + - * /, CASE, ISNULL, COALESCE, literals), the one table of built-in
// functions (name, arguments, result type), the statements, the rewrites of UPDATE and
// DELETE ... FROM, and the binding of variables and markers. An engine's generator
// derives from it and gives only what is its own: how it names identifiers and "#"
// tables, its type map, the renames of functions, and the expressions it writes
// differently.
// Thread safety: generators are stateless; their results are values.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/tsql/generator.h"

namespace rt::tsql::core {

[[noreturn]] void Unsupported(const std::string& what);
// A single-quoted SQL text literal, quotes doubled.
std::string QuoteString(std::string_view s);
// The mark that the interpreter replaces with the session's name of a "#" table.
std::string TempMark(const std::string& bare);
bool IsNumberText(std::string_view s);
// A value that may be written as it is, a sign and all: a literal or a signed number.
bool IsPlainLiteral(const Expr& e);
// A "#" table: "#t", "##t", "TEMPDB..#t", "tempdb.dbo.#t"; `bare` receives its name
// without "#" as written.
bool IsTempNameAsWritten(const Name& name, std::string* bare);

// What a built-in function gives.
enum class Result {
  kInt,
  kBigInt,
  kText,
  kDateTime,
  kFloat,
  kFirstArg,        // the first argument's type (SUM, MIN, MAX, NULLIF)
  kFirstArgNumber,  // the first argument's type, a number when it is not known
  kAverage,         // AVG's rules
  kIsNull,          // the checked expression's type
  kDominant,        // the argument of highest precedence (COALESCE)
};

// One row of the table of built-in functions that both engines accept.
struct FunctionInfo {
  const char* name;
  int min_args;
  int max_args;
  Result result;
  bool aggregate = false;  // COUNT, SUM ... (window functions too)
};

// The row of a function (its name in upper case), or null for a name T-SQL has no
// built-in of.
const FunctionInfo* FindFunction(std::string_view name);

// The static type of a literal number: INT when it fits, DECIMAL(digits, 0) past
// INT's range, DECIMAL(p,s) with a point, FLOAT with an exponent.
SqlType LiteralType(const std::string& text);

}  // namespace rt::tsql::core

namespace rt::tsql {

// How an operand is written: typed (an engine may write a variable with its declared
// type) or untyped (a bound value that takes the type of the column it meets).
enum class Typing { kTyped, kUntyped };

class CoreGenerator : public Generator {
 public:
  std::vector<SqlText> Statement(const Stmt& stmt, const VariableTypes& vars) override;
  SqlText Query(const Select& select, const VariableTypes& vars, bool ignore_into) override;
  SqlText Scalar(const Expr& expr, const VariableTypes& vars) override;
  SqlText Condition(const Expr& expr, const VariableTypes& vars) override;
  SqlText InsertFromQuery(const Name& target, const SqlText& query) override;
  SqlType StaticType(const Expr& expr, const VariableTypes& vars) override { return ST(expr, vars); }
  std::string InsertLiteral(const Expr& expr) override;

 protected:
  // The columns that the items of an INSERT's query are stored into.
  struct StoreTarget {
    std::string table;                        // a string literal naming the table
    const std::vector<std::string>* columns;  // by name, or by position when empty
    const Name* name = nullptr;               // the table as written
  };

  struct Out {
    SqlText* text;
    const VariableTypes* vars;
    std::map<std::string, int> var_slots;
    std::map<int, int> marker_slots;
    const StoreTarget* store = nullptr;  // for the next query's items, not nested ones
    // The aliases of the statement's derived tables, lower-cased.
    std::set<std::string> derived = {};
    // Where the plain columns of stored values come from: the storing query's FROM, or
    // an UPDATE's FROM and target (ColumnSource).
    const std::vector<TableRefPtr>* store_from = nullptr;
    const Name* store_target = nullptr;
  };

  // What a query is written for.
  struct SelectMode {
    bool assignments = false;  // SELECT @v = ...: items read as the variables' values
    bool named = false;        // the statement's own result, whose names a client sees
  };

  // ---- static types (T-SQL's rules, the same on every engine) -------------------
  SqlType ST(const Expr& e, const VariableTypes& vars);
  static SqlType Kind(TypeKind k, const char* name = "");
  // A number whose exactness is not known (named "NUMBER").
  static SqlType Number();
  static bool IsFloat(const SqlType& t) {
    return t.kind == TypeKind::kFloat && t.name != "NUMBER";
  }
  // Whether values of this type may be decimals: exact, unknown, or a number of
  // unknown exactness.
  static bool MayBeDecimal(const SqlType& t) {
    return t.IsExactNumeric() || t.kind == TypeKind::kUnknown ||
           (t.kind == TypeKind::kFloat && t.name == "NUMBER");
  }
  static SqlType AsDecimal(const SqlType& t);
  static SqlType DecimalType(int precision, int scale);
  static SqlType ExactArithmetic(const std::string& op, const SqlType& a, const SqlType& b);
  SqlType Dominant(const std::vector<const Expr*>& branches, const VariableTypes& vars);
  SqlType FunctionType(const Expr& e, const VariableTypes& vars);

  // ---- the engine's own names -----------------------------------------------------
  virtual std::string Ident(std::string_view name) const = 0;
  // A "#" table: its bare name as the engine keeps it (false for a permanent table).
  virtual bool TempName(const Name& name, std::string* bare) const = 0;
  virtual std::string TableName(const Name& name, SqlText* text) = 0;
  // How a qualifier names a table in column references.
  virtual std::string Qualifier(const Name& qualifier, SqlText* text) = 0;
  // "?" or "$": the prefix of a bound value's number.
  virtual char MarkerPrefix() const = 0;
  // The declared type of a column of a T-SQL type.
  virtual std::string ColumnType(const SqlType& t) const = 0;
  // The engine's hidden row address (DELETE ... FROM).
  virtual const char* RowIdName() const = 0;
  // Whether a join without a condition must say "ON true".
  virtual bool JoinNeedsOn() const { return false; }

  std::string Param(const ParamRef& ref, Out& o);
  std::string Join(const std::vector<std::string>& names) const;

  // ---- expressions ------------------------------------------------------------------
  std::string E(const Expr& e, Out& o, Typing typing = Typing::kTyped);
  std::string Args(const Expr& e, Out& o, size_t from = 0);
  std::string Over(const Expr& e, Out& o);
  // Whether an expression is known to be of a national text type (NCHAR, NVARCHAR,
  // NTEXT, N'...'), whose DATALENGTH counts two bytes a character.
  bool IsNational(const Expr& e, const VariableTypes& vars);
  std::string StuffSql(const Expr& e, Out& o);
  // OBJECT_ID's argument as a name.
  static Name ObjectName(const Expr& e);

  virtual std::string NumberSql(const std::string& text, bool negative) = 0;
  virtual std::string StringSql(const Expr& e) { return core::QuoteString(e.text); }
  virtual std::string UnarySql(const Expr& e, Out& o) = 0;
  // "+ - * / % ^" and the like; AND/OR and comparisons are the core's.
  virtual std::string ArithmeticSql(const Expr& e, Out& o) = 0;
  virtual std::string ComparisonSql(const Expr& a, const std::string& op, const Expr& b,
                                    Out& o) = 0;
  // The left operand of IN / BETWEEN against `other` (null: a subquery), and an
  // operand on the right against the left one.
  virtual std::string CompareLeft(const Expr& e, const Expr* other, Out& o) = 0;
  virtual std::string CompareRight(const Expr& e, const Expr& other, Out& o) = 0;
  virtual std::string CaseSql(const Expr& e, Out& o);
  virtual std::string BetweenSql(const Expr& e, Out& o);
  virtual std::string LikeSql(const Expr& e, Out& o);
  virtual std::string CastSql(const Expr& e, Out& o) = 0;
  // A subquery used as a value (more than one row is SQL Server's error 512).
  virtual std::string ScalarSubquerySql(const Select& q, Out& o) {
    return "(" + SelectSql(q, o, SelectMode{}) + ")";
  }
  // @@ variables that the engine answers itself (empty: not supported).
  virtual std::string SystemVariableSql(const std::string& lower_name) = 0;
  // A declared variable's bound value as the engine writes it.
  virtual std::string VariableSql(const std::string& param, const SqlType& type, Typing typing) {
    (void)type;
    (void)typing;
    return param;
  }
  virtual std::string CurrentTimestampSql() = 0;

  // ---- functions --------------------------------------------------------------------
  // A function the engine writes itself (the table's arity already checked); empty for
  // one the engine only renames.
  virtual std::string FunctionOverride(const Expr& e, Out& o) = 0;
  // The engine's name of a function that takes the same arguments; null for none.
  virtual const char* FunctionRename(const std::string& name) const = 0;
  // An aggregate (COUNT, SUM ... with OVER when given).
  virtual std::string AggregateSql(const Expr& e, Out& o) = 0;

  // ---- queries ------------------------------------------------------------------------
  std::string SelectSql(const Select& q, Out& o, const SelectMode& mode);
  std::string CoreSql(const SelectCore& c, Out& o, const SelectMode& mode, bool first,
                      const StoreTarget* store, bool with_limit);
  std::string TableRefSql(const TableRef& r, Out& o);
  std::string FromSql(const std::vector<TableRefPtr>& from, Out& o);
  virtual std::string ItemSql(const SelectItem& item, size_t index, Out& o,
                              const SelectMode& mode, bool first, const StoreTarget* store);
  // A branch of a compound query with its own TOP, given with its LIMIT.
  virtual std::string CompoundTopSql(const std::string& core_with_limit) = 0;
  virtual std::string LimitSql(const Expr& top, Out& o) { return " LIMIT " + E(top, o); }
  virtual std::string OrderKeySql(const Select& q, const Expr& key, Out& o,
                                  const SelectMode& mode) {
    (void)q;
    (void)mode;
    return E(key, o);
  }
  static std::string StoreColumn(const StoreTarget& store, size_t i);
  // The table that a stored value's plain column reads, where the statement alone
  // says it (a qualifier naming a table of the FROM, or the only table there).
  static bool ColumnSource(const Expr& e, const Out& o, Name* table);
  // ASC or DESC of an ORDER BY key: NULLs come first in ascending order on SQL Server.
  virtual std::string OrderDirectionSql(bool descending) { return descending ? " DESC" : ""; }

  // ---- statements ---------------------------------------------------------------------
  virtual std::vector<SqlText> InsertStmt(const Stmt& s, const VariableTypes& vars);
  // A value of INSERT ... VALUES for the target's `index`th column.
  virtual std::string InsertValueSql(const Expr& value, const StoreTarget& store, size_t index,
                                     Out& o) = 0;
  // The table literal that store functions name (empty where the engine has none).
  virtual std::string StoreTableLiteral(const Name& name, SqlText* text) {
    (void)name;
    (void)text;
    return {};
  }
  // Statements that follow an INSERT's (the statement itself is out[0]).
  virtual void AfterInsert(const Stmt& s, std::vector<SqlText>* out) {
    (void)s;
    (void)out;
  }
  std::vector<SqlText> UpdateStmt(const Stmt& s, const VariableTypes& vars);
  // SET column = value (op "=" or "+=" ...), the column of the table `target`.
  virtual std::string AssignmentSql(const Assignment& a, const Name& target, Out& o) = 0;
  std::vector<SqlText> DeleteStmt(const Stmt& s, const VariableTypes& vars);
  std::vector<SqlText> CreateTableStmt(const Stmt& s, const VariableTypes& vars);
  // A column's declaration after its name: type, identity, NULL-ness and key.
  virtual std::string ColumnDefSql(const ColumnDef& c, bool table_has_identity) = 0;
  // Whether a table's PRIMARY KEY constraint gives way to its identity column.
  virtual bool IdentityTakesKey() const { return false; }
  // Statements that follow CREATE TABLE (an identity's seed).
  virtual void AfterCreateTable(const Stmt& s, const SqlText& create, std::vector<SqlText>* out) {
    (void)s;
    (void)create;
    (void)out;
  }
  virtual std::string IndexName(const Stmt& s, SqlText* t, bool qualified) = 0;
  virtual std::string IndexTableSql(const Stmt& s, SqlText* t) { return TableName(s.target, t); }
  std::string DefaultSql(const Expr& e, Out& o) { return "DEFAULT (" + E(e, o) + ")"; }

 private:
  struct JoinStep {
    std::string type;  // "" for the first source
    const TableRef* ref;
    const Expr* on;
  };
  static bool Flatten(const TableRef& r, std::vector<JoinStep>* steps);
  static bool Mentions(const Expr& e, const std::string& qualifier, const std::string& table);
  static void Terms(const Expr& e, std::vector<const Expr*>* out);
  std::string VariableRef(const Expr& e, Out& o, Typing typing);
  std::string ColumnRef(const Expr& e, Out& o);
  std::string FunctionSql(const Expr& e, Out& o);
};

}  // namespace rt::tsql
