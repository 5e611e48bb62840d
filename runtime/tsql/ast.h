// The neutral tree of a T-SQL batch: statements, queries and expressions as the
// parser reads them, before any engine's dialect. Generators walk it; the batch
// interpreter runs it. Nodes own their children.
// Thread safety: immutable once parsed (the interpreter keeps its translations
// beside it, not in it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tsql/types.h"

namespace rt::tsql {

struct Expr;
struct Select;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;
using StmtPtr = std::unique_ptr<Stmt>;

// A name of up to four parts: server.database.schema.object, parts may be empty
// ("TEMPDB..#t").
using Name = std::vector<std::string>;

enum class ExprKind {
  kNumber,  // text: the literal
  kString,  // text: the value; national: N'..'
  kNull,
  kColumn,    // parts: [qualifier..., column]
  kVariable,  // text: "@name" or "@@NAME"
  kParam,     // param_index: the "?" marker's number from 0
  kStar,      // parts: qualifier (empty for "*")
  kUnary,     // text: "-", "+", "~", "NOT"; args[0]
  kBinary,    // text: operator ("+", "=", "AND", ...); args[0], args[1]
  kFunction,  // text: name (upper case); args; distinct; star_arg for COUNT(*)
  kCase,      // operand (may be null); args: when, then, when, then...; else_expr
  kCast,      // args[0]; type; style (CONVERT's third argument, may be null)
  kSubquery,  // query
  kExists,    // query; negated
  kIn,        // args[0] IN (args[1..]) or IN (query); negated
  kBetween,   // args[0] BETWEEN args[1] AND args[2]; negated
  kLike,      // args[0] LIKE args[1] [ESCAPE args[2]]; negated
  kIsNull,    // args[0] IS [NOT] NULL; negated
  kIdentity,  // IDENTITY(type, seed, step) in a SELECT INTO list; type, seed, step
  kParen,     // args[0] in parentheses
};

struct Expr {
  ExprKind kind = ExprKind::kNull;
  size_t pos = 0;
  std::string text;
  Name parts;
  bool national = false;
  bool negated = false;
  bool distinct = false;
  bool star_arg = false;
  int param_index = -1;
  std::vector<ExprPtr> args;
  ExprPtr operand;
  ExprPtr else_expr;
  ExprPtr style;
  SelectPtr query;
  SqlType type;
  int64_t seed = 1;
  int64_t step = 1;
  // Window of a function: OVER (PARTITION BY ... ORDER BY ...).
  bool has_over = false;
  std::vector<ExprPtr> over_partition;
  std::vector<ExprPtr> over_order;
  std::vector<bool> over_descending;
};

// A number, a string or NULL written out in the statement.
inline bool IsLiteral(const Expr& e) {
  return e.kind == ExprKind::kNumber || e.kind == ExprKind::kString || e.kind == ExprKind::kNull;
}

struct TableRef;
using TableRefPtr = std::unique_ptr<TableRef>;

struct TableRef {
  enum class Kind { kTable, kSubquery, kJoin };
  Kind kind = Kind::kTable;
  size_t pos = 0;
  Name name;          // kTable
  std::string alias;  // kTable, kSubquery
  SelectPtr query;    // kSubquery
  // kJoin: left JOIN right ON on
  std::string join_type;  // "INNER", "LEFT", "RIGHT", "FULL", "CROSS"
  TableRefPtr left;
  TableRefPtr right;
  ExprPtr on;
};

struct SelectItem {
  ExprPtr expr;
  std::string alias;       // AS alias, or alias = expr
  std::string assign_var;  // SELECT @v = expr
};

struct SelectCore {
  size_t pos = 0;
  bool distinct = false;
  ExprPtr top;
  bool top_percent = false;
  std::vector<SelectItem> items;
  Name into;  // SELECT ... INTO name
  std::vector<TableRefPtr> from;
  ExprPtr where;
  std::vector<ExprPtr> group_by;
  ExprPtr having;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct Select {
  std::vector<SelectCore> cores;     // joined by set_ops
  std::vector<std::string> set_ops;  // "UNION", "UNION ALL", "EXCEPT", "INTERSECT"
  std::vector<OrderItem> order_by;
};

struct ColumnDef {
  std::string name;
  SqlType type;
  std::string type_text;  // as written, for messages
  bool not_null = false;
  bool primary_key = false;
  bool unique = false;
  bool identity = false;
  int64_t seed = 1;
  int64_t step = 1;
  ExprPtr default_value;
  ExprPtr check;
  Name references;
  std::vector<std::string> ref_columns;
};

struct TableConstraint {
  enum class Kind { kPrimaryKey, kUnique, kForeignKey, kCheck };
  Kind kind = Kind::kPrimaryKey;
  std::string name;
  std::vector<std::string> columns;
  Name references;
  std::vector<std::string> ref_columns;
  ExprPtr check;
};

struct VarDecl {
  std::string name;  // with "@"
  SqlType type;
  ExprPtr init;
};

struct ProcParam {
  std::string name;  // with "@"
  SqlType type;
  ExprPtr default_value;
  bool output = false;
};

struct ExecArg {
  std::string name;  // "@param" when given by name
  ExprPtr value;     // null for DEFAULT
  bool output = false;
};

struct Assignment {
  Name column;      // column (qualifier dropped by generators)
  std::string var;  // UPDATE ... SET @v = expr
  std::string op;   // "=", "+=", ...
  ExprPtr value;
};

enum class StmtKind {
  kSelect,
  kInsert,
  kUpdate,
  kDelete,
  kCreateTable,
  kCreateView,
  kAlterTableAdd,
  kDropTable,
  kDropView,
  kCreateIndex,
  kDropIndex,
  kTruncate,
  kDeclare,
  kSetVar,
  kSetOption,  // SET NOCOUNT, SET TRANSACTION ISOLATION LEVEL ...: accepted, no effect
  kIf,
  kWhile,
  kBlock,
  kBreak,
  kContinue,
  kReturn,
  kExec,
  kExecText,  // EXEC ('text')
  kCreateProc,
  kDropProc,
  kPrint,
  kRaise,  // RAISERROR
  kThrow,
  kBeginTran,
  kCommitTran,
  kRollbackTran,
  kEmpty,  // a lone ";"
};

struct Stmt {
  StmtKind kind = StmtKind::kEmpty;
  size_t pos = 0;  // byte offsets of the statement in the batch
  size_t end = 0;
  SelectPtr select;                        // kSelect, kInsert ... SELECT, kCreateView
  Name target;                             // table, view, index target, procedure
  std::vector<std::string> columns;        // INSERT column list
  std::vector<std::vector<ExprPtr>> rows;  // INSERT VALUES
  bool default_values = false;
  std::vector<Assignment> sets;   // UPDATE
  std::vector<TableRefPtr> from;  // UPDATE/DELETE ... FROM
  ExprPtr where;
  ExprPtr top;
  std::vector<ColumnDef> column_defs;
  std::vector<TableConstraint> constraints;
  std::string index_name;
  bool unique = false;
  bool if_exists = false;
  std::vector<std::pair<std::string, bool>> index_columns;  // name, descending
  std::vector<Name> names;                                  // DROP TABLE a, b
  std::vector<VarDecl> vars;                                // DECLARE
  std::string var;                                          // SET @v
  std::string op;  // SET: "=" (the parser makes SET @v op= x into SET @v = @v op (x))
  ExprPtr value;      // SET value, RETURN value, PRINT, EXEC ('text')
  ExprPtr condition;  // IF, WHILE
  StmtPtr then_branch;
  StmtPtr else_branch;
  std::vector<StmtPtr> body;      // BEGIN..END, procedure body
  std::string return_var;         // EXEC @r = proc
  std::vector<ExecArg> args;      // EXEC arguments; RAISERROR arguments
  std::vector<ProcParam> params;  // CREATE PROCEDURE
  std::string source;             // CREATE PROCEDURE: its whole text
  std::string params_text;        // CREATE PROCEDURE: the parameter list as written
  bool alter = false;             // ALTER PROCEDURE / ALTER VIEW
};

// A parsed batch: statements in order, plus the number of "?" markers.
struct Batch {
  std::string text;
  std::vector<StmtPtr> statements;
  int marker_count = 0;
};

}  // namespace rt::tsql
