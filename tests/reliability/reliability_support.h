// What the reliability tests share: a small sample account set in a file of its own,
// a dump of every table of it, the writing operations of the library as a table, and
// ways to make them fail (an injected statement fault, a killed process).
//
// The account set comes from the suite's sample generator (20 items, current period
// 2011.09, standard costing in use), made once per test program and copied for each
// test, so every test starts from the same content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"
#include "runtime/lumo/lumo.h"
#include "tests/fixture/account_set.h"

namespace r7m::reliability {

using fixture::FirstDifference;
using fixture::Para;
using fixture::RaisedBy;

// The engine an account set lives on. PostgreSQL is the cluster that R7M_PG_CONNECT
// names (tests skip without it); each account set is a database of its own there.
enum class Engine { kSqlite, kPostgres };

class SampleDb {
 public:
  // A fresh copy of the program's sample account set; on PostgreSQL a new database
  // filled by the same generator, so with the same content.
  explicit SampleDb(Engine engine = Engine::kSqlite);
  ~SampleDb();
  SampleDb(const SampleDb&) = delete;
  SampleDb& operator=(const SampleDb&) = delete;

  // A copy of this database's committed content in a new file that no connection of
  // this process has touched yet (safe to hand to a forked child). On PostgreSQL a
  // fresh sample account set: a copy only of a database nothing has changed yet.
  std::unique_ptr<SampleDb> Clone() const;

  Engine GetEngine() const { return engine_; }
  const std::string& Path() const { return path_; }  // "" on PostgreSQL
  std::string ConnectString() const;
  // The context property string of the account set.
  std::string Dsn(const std::string& language = "chs") const;

  // T-SQL through the data access layer, on a connection of its own (autocommit).
  void Exec(const std::string& tsql) const;
  std::vector<std::vector<rt::Variant>> Rows(const std::string& tsql) const;
  // The first column of the first row; Empty when there is no row.
  rt::Variant Value(const std::string& tsql) const;

  // Every row of every table of the file, read past the data access layer, each
  // table's rows sorted, values with their storage class: equal before and after an
  // operation exactly when the operation left the database as it was. On
  // PostgreSQL every table of the suite's schema, read through the data layer.
  std::string Dump() const;

 private:
  struct Adopt {};
  SampleDb(Adopt, std::string path) : path_(std::move(path)) {}
  std::string DumpThroughDataLayer() const;
  Engine engine_ = Engine::kSqlite;
  std::string path_;
  std::string connect_string_;
  std::shared_ptr<void> server_database_;  // keeps the PostgreSQL database alive
};

// True when a PostgreSQL cluster was given (R7M_PG_CONNECT).
bool PostgresAvailable();


// Success when two dumps are equal; otherwise FirstDifference, never the whole dumps.
::testing::AssertionResult SameContent(const std::string& got, const std::string& want);


// One writing operation of the library, run on a sample account set.
struct Operation {
  const char* name;
  // State the operation needs (run without faults, before the "before" dump).
  std::function<void(const SampleDb&)> prepare;
  // Runs it; true when it reports success (False, 0 or an empty result, or a raised
  // error, is a reported failure).
  std::function<bool(const SampleDb&)> run;
  // Text of the operation's own error that may report a failed statement in place
  // of the statement's error (a step whose contract turns every failure into a
  // "no" answer); nullptr when the statement's error must come through.
  const char* own_report = nullptr;
};
// Test names and messages show an operation by its name.
inline void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// The writing operations: the service's four, the period service's two, the
// toolkit's writes in one transaction, ReserveMaxNum and GetBillNumber.
const std::vector<Operation>& WritingOperations();

// The outcome of running an operation once with statement `n` failing.
struct FaultOutcome {
  bool fired = false;     // statement n was reached
  bool reported = false;  // the operation reported a failure
  std::string error;      // number and description of the raised error, if any
};
FaultOutcome RunWithFault(const Operation& op, const SampleDb& db, int n);

// Runs `body` in a forked child with the kill point armed at statement `n`; returns
// the child's exit status (rt::data::testing::kKilledExitCode when it was killed,
// 0 when `body` returned true first, 1 when it returned false, 2 when it raised).
int RunKilledAt(int n, const std::function<bool()>& body);

// The stdcost program run with `args`; `env` adds to the environment.
struct ProgramOutcome {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // stdout
  std::string err;     // stderr
};
ProgramOutcome RunProgram(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {});


}  // namespace r7m::reliability
