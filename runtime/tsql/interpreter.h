// The batch interpreter: runs a T-SQL batch on one engine session, statement by
// statement in the order written. It keeps the @variables, evaluates IF/WHILE
// conditions and expressions through small engine queries, runs EXEC and stored
// procedures (their bodies are T-SQL kept in the database), makes SELECT INTO's
// table from the query's columns, and hands the data statements to the engine in
// the generator's dialect. The first result set of the batch is returned.
//
// Parsed and translated batches are cached process-wide (LRU, keyed by engine and
// text), so a text sent again costs a lookup.
// Thread safety: an Interpreter serves one session on one thread; the cache is
// shared and locked.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/tsql/ast.h"
#include "runtime/tsql/backend.h"
#include "runtime/tsql/generator.h"

namespace rt::tsql {

// A result set with the type of each column: the engine's declared type, or the
// type inferred from the select list for an expression.
struct QueryResult {
  RowSet rows;
  std::vector<SqlType> types;
};

struct BatchOutcome {
  std::optional<QueryResult> first;
  int64_t records_affected = 0;
  std::vector<std::string> ran;  // engine statements as run (when tracing)
};

// An argument of a procedure call from a command: positional, in order.
struct ProcedureArgument {
  Value value;
  bool output = false;  // receives the parameter's final value
};

// A batch parsed and translated for one engine.
class PreparedBatch;

// Parses and translates a batch (through the cache). Raises ComError for syntax or
// constructs the engine cannot express.
std::shared_ptr<const PreparedBatch> PrepareBatch(const std::string& text, Generator& generator);
// The number of batches held by the cache, and emptying it (tests, benchmarks).
size_t CachedBatchCount();
void ClearBatchCache();

class Interpreter {
 public:
  Interpreter(Backend& backend, Generator& generator) : backend_(backend), generator_(generator) {}

  void SetTracing(bool on) { tracing_ = on; }

  // Runs a batch; `markers` bind its "?" markers in order. Raises ComError; the
  // statements before the failing one stay done (the caller's transaction decides).
  BatchOutcome RunBatch(const std::string& text, std::span<const Value> markers);

  // Calls a stored procedure. Output arguments receive their parameters' values;
  // `return_value` receives RETURN's value (0 by default).
  BatchOutcome CallProcedure(const std::string& name, std::vector<ProcedureArgument>& args,
                             int64_t* return_value);

 private:
  struct Frame;
  enum class Flow { kNormal, kBreak, kContinue, kReturn };

  Flow Run(const Stmt& stmt, Frame& frame);
  Flow RunList(const std::vector<StmtPtr>& list, Frame& frame);
  Flow RunTop(Frame& frame);  // the top-level statements of the frame's batch
  void RunData(const std::vector<SqlText>& statements, Frame& frame);
  RowSet RunSql(const SqlText& sql, Frame& frame, bool want_rows);
  std::vector<Value> ParamsOf(const SqlText& sql, Frame& frame);
  void RunFixed(const std::string& sql, std::span<const Value> params);
  Value Evaluate(const Expr& expr, const SqlText* translated, Frame& frame);
  bool Test(const SqlText& condition, Frame& frame);
  void SelectInto(const Stmt& stmt, Frame& frame);
  void Assign(Frame& frame, const std::string& name, const Value& value);
  void Exec(const Stmt& stmt, Frame& frame);
  struct BoundArgument {
    std::string name;            // "@param" when given by name
    std::optional<Value> value;  // nullopt: DEFAULT
    bool output = false;
  };
  // Runs a stored procedure; `outputs` receives, per argument, its parameter's final
  // value. Returns RETURN's value.
  int64_t RunProcedure(const std::string& name, const std::vector<BoundArgument>& args,
                       std::vector<Value>* outputs);
  void KeepResult(RowSet rows, const Stmt& stmt, Frame& frame);
  // After a failure: rolls back a transaction that the batch or procedure began.
  void RollBackOpenTransaction();
  // The text to run: "#" tables named as the session names them, store calls left
  // out where the target's declared type makes them idle.
  std::string Resolve(const SqlText& sql);
  bool StoreNeeded(const StoreSite& site);

  Backend& backend_;
  Generator& generator_;
  bool tracing_ = false;
  BatchOutcome outcome_;
  int64_t rowcount_ = 0;
  int tran_depth_ = 0;
  bool count_rows_ = false;  // SELECTs count their rows for @@ROWCOUNT
  int nesting_ = 0;
};

}  // namespace rt::tsql
