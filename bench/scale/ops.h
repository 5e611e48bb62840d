// The operations the scale benchmark measures, each in two forms: through the library
// (its public classes and CommandBuilder, on the T-SQL dialect engine) and as the floor,
// hand-written SQL of the engine itself run straight on it (bench/floor/*.sql).
//
// Every operation works on a sample account set of the suite's generator (current
// period 2011.09, cost type 2 calculated). Writing operations get a fresh copy of the
// account set file for every run; per-call operations repeat a small call many times
// in one warm process.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/lumo/lumo.h"

namespace bench {

// The account set an operation starts from.
enum class Base {
  kPlain,        // as the sample generator made it
  kRequisition,  // with the effect requisition of MakeStdCostEffectRequest already made
};

struct OpDef {
  std::string name;  // as the report shows it
  std::string key;   // command-line name
  Base base = Base::kPlain;
  bool writes = true;     // needs a fresh copy for every run
  int calls = 1;          // > 1: a per-call operation, `calls` calls in one process
  std::string floor_sql;  // file(s) of bench/floor, joined by "+" when several
  // A per-call floor whose statements are compiled from their text at every call, as
  // the sqlite3 shell and psql run a script: the key is the operation's with "-text".
  bool floor_as_text = false;
};

const std::vector<OpDef>& AllOps();
const OpDef* FindOp(const std::string& key);
// The operation of `key`; raises when there is none.
const OpDef& RequireOp(const std::string& key);
// The operation as a run does it: R7M_BENCH_CALLS changes the number of calls of a
// per-call operation, for profiling.
OpDef AsRun(const OpDef& op_def);
// The operation whose library call `op_def` times (a floor variant's key less "-text").
std::string CallKey(const OpDef& op_def);
// ClosePeriod, whichever floor it is measured against.
inline bool IsClosePeriod(const std::string& key) { return key.rfind("close-period", 0) == 0; }

// Timing of one run of an operation inside a child process.
struct RunTiming {
  double wall_ms = 0;  // whole operation (bulk) or the sum of all calls
  double cpu_ms = 0;
  double first_call_ms = 0;  // per-call operations: the first call of the process
  double per_call_ms = 0;    // per-call operations: median of the warm calls
  nlohmann::json extra;      // what the operation wants to report (statements, rows...)
};

// What a child process prints of its run, with `more` and (unless `more` has it) its
// peak memory so far, as one JSON line.
void PrintRun(const RunTiming& t, nlohmann::json more);

// The fixed values of the sample account sets that the operations pass.
struct Scenario {
  static constexpr int kYear = 2011;
  static constexpr int kPeriod = 9;
  static constexpr int kCostType = 2;
  static constexpr int kInterId = 900001;
  static constexpr int kClassTypeId = 1010203;
  static constexpr int kUserId = 16394;
};

// A Dictionary of the given pairs.
std::shared_ptr<rt::lumo::Dictionary> Dict(
    std::initializer_list<std::pair<const char*, rt::Variant>> pairs);

// The dctPara of the scenario's MakeStdCostEffectRequest, and of its
// UpdateEffectRequestData with Closed `closed` and the price-adjustment bills
// `adjustment_bills` ("1,2,...").
std::shared_ptr<rt::lumo::Dictionary> MakePara();
std::shared_ptr<rt::lumo::Dictionary> ApplyPara(int32_t closed,
                                                const std::string& adjustment_bills);

// What differs between the engines where the driver reads an account set or points
// the library at one.
struct Engine {
  // The first column of every row of `sql` on the account set `db`, as text, joined by ",".
  std::function<std::string(const std::string& db, const std::string& sql)> query;
  // The context property string of the account set `db`.
  std::function<std::string(const std::string& db)> dsn;
  // A query of the FItemID of every `step`-th row of t_ICItem (in stored order), ordered
  // by FItemID, at most `count` of them.
  std::function<std::string(int step, int count)> spread_items;
  // The sum of `expr` as text with four decimals (0 over no rows), so that the last bits
  // of a double never make two equal results look different.
  std::function<std::string(const std::string& expr)> sum;
  // A query of `expr` over the rows of `from` (a table or subquery, and its WHERE) in
  // the order `order`, as text joined by `sep`.
  std::function<std::string(const std::string& expr, const std::string& sep,
                            const std::string& from, const std::string& order)>
      concat;
};
// The embedded SQLite account sets (`db` a file).
const Engine& SqliteEngine();

// What the record operations of the builder need, read before the timing (the same for
// the library and the floor): new item ids, existing items spread over the whole table,
// and a unit of measure to refer to.
struct BuilderData {
  std::vector<int32_t> existing;
  int32_t next_id = 0;
  int32_t unit = 0;
};
BuilderData ReadBuilderData(const Engine& engine, const std::string& db, int calls);
// The builder's record operations through the library: call `i` inserts a new item,
// or updates the i-th existing one, as a client's item form does.
void InsertItem(const std::string& dsn, const BuilderData& data, int i);
void UpdateItem(const std::string& dsn, const BuilderData& data, int i);
// Times `calls` calls of `call` (given the call's number), the first one apart.
RunTiming TimeCalls(int calls, const std::function<void(int)>& call);

// The context property string of an embedded account set.
std::string DsnOf(const std::string& db_path);
std::string ConnectStringOf(const std::string& db_path);

// Runs the operation `op_def` on the account set `db` through the library and times it.
RunTiming RunLibraryOp(const Engine& engine, const OpDef& op_def, const std::string& db);

// The values a floor script's {Name} placeholders and parameters take.
using Values = std::map<std::string, std::string>;
// The scenario's values for a bulk floor, the adjustment bills of the account set `db`
// among them.
Values BulkValues(const Engine& engine, const std::string& db);
// The values of call `i` of a per-call floor.
Values CallValues(const OpDef& op_def, const BuilderData& data, int i);
// The floor's SQL of `op_def`: its files of `floor_dir` one after the other.
std::string FloorScript(const OpDef& op_def, const std::string& floor_dir);
// Runs the floor of `op_def` on `db_path` with the SQLite C API and times it.
RunTiming RunFloorOp(const OpDef& op_def, const std::string& db_path, const std::string& floor_dir);

// Runs the floor of a bulk operation statement by statement and prints each one's
// time: where the engine's own time goes.
void TraceFloorOp(const OpDef& op_def, const std::string& db_path, const std::string& floor_dir);

// Runs `statements` in order in one transaction on `path` with the SQLite provider's
// own functions and collation; the time of each. Statements with "?" markers get NULLs.
std::vector<std::pair<double, std::string>> ReplayNative(
    const std::string& path, const std::vector<std::string>& statements);

// A short text of what the operation left in the account set, to check that the
// library and the floor did the same work. Untimed.
std::string Digest(const Engine& engine, const OpDef& op_def, const std::string& db);

// Prepares a requisition account set from a plain one (the library makes the
// requisition of the scenario); raises when none was made.
void MakeRequisitionBase(const std::string& plain_path, const std::string& requisition_path);

// Opens `path` with the settings the library's SQLite provider uses (write-ahead log,
// synchronous NORMAL, foreign keys, temporary tables in memory, a 128 MiB page cache)
// and the TSQL
// collation that the suite's text columns are declared with. Raises on failure.
void* OpenNative(const std::string& path);
void CloseNative(void* db);
// Runs a script of statements; raises std::runtime_error naming the failing one.
void ExecNative(void* db, const std::string& sql);
// The first column of every row of `sql`, as text, joined by ",".
std::string QueryNative(void* db, const std::string& sql);

// Replaces every {Name} of `text` by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values);

}  // namespace bench
