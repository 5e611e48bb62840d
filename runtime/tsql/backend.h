// What the batch interpreter needs of an engine: run one statement of the engine's
// own dialect with bound values, describe a query's columns, and name "#" tables
// for the logical connection. A provider implements it per logical session.
// Thread safety: one thread at a time per backend.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/com/decimal.h"

namespace rt::tsql {

// A value as engines store it. Exact decimals (the last alternative) come only from
// engines that keep them (PostgreSQL's numeric) and from exact parameters sent there;
// the embedded engine's values are never decimals.
using Value =
    std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>, Decimal>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

struct ColumnMeta {
  std::string name;
  std::string declared_type;  // empty when the engine knows none (an expression)
};

struct RowSet {
  std::vector<ColumnMeta> columns;
  std::vector<std::vector<Value>> rows;
  int64_t changes = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs one statement; collects its rows when `want_rows`. Raises ComError.
  virtual RowSet Run(const std::string& sql, std::span<const Value> params, bool want_rows) = 0;
  // A statement of a run that returns no rows (INSERT, UPDATE, DELETE).
  struct DataStatement {
    std::string sql;
    std::vector<Value> params;
  };
  // Runs a run of such statements in order and gives the rows each changed. An engine
  // across a network may send them together; when one fails, it raises, and which of
  // the run's earlier statements took effect is the engine's (the caller then treats
  // the whole run as failed, as its batch ends there). Raises ComError.
  virtual std::vector<int64_t> RunAll(std::span<const DataStatement> statements) {
    std::vector<int64_t> changes;
    changes.reserve(statements.size());
    for (const auto& s : statements) changes.push_back(Run(s.sql, s.params, false).changes);
    return changes;
  }
  // `rows` rows have just gone into the permanent table `table` from a query, inside
  // the statement's transaction. An engine whose planner relies on statistics may renew
  // them before the table is read again. Raises ComError.
  virtual void AfterFill(const std::string& table, int64_t rows) {
    (void)table;
    (void)rows;
  }
  // The columns that a query would return, without running it. Raises ComError.
  virtual std::vector<ColumnMeta> Describe(const std::string& sql) = 0;
  // The columns of the table `table` (the engine's name) in order, with their declared
  // types; null when there is no such table or the engine does not say. The result
  // stays valid until the next statement runs. Lets the interpreter leave out store
  // calls that change nothing (StoreSite); an engine answers from a cache that a
  // change of its schema empties.
  virtual const std::vector<ColumnMeta>* TableColumns(const std::string& table) {
    (void)table;
    return nullptr;
  }
  // The engine's name for the "#" table `name` (given without "#") of this session.
  virtual std::string TempTableName(std::string_view name) = 0;
};

}  // namespace rt::tsql
