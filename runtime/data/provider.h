// The provider side of the data access layer: a provider opens logical sessions on
// one kind of engine, and a session runs T-SQL batches and stored procedures for one
// Connection. Providers are found by the "Provider" key of the connection string in
// a registry, so further engines plug in without touching the ADO objects.
// Thread safety: the registry may be used from any thread; a Session belongs to the
// thread of its Connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"

namespace rt::data {

// Rows of one result set, already converted to Variants.
struct ResultSet {
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<Variant>> rows;
};

// What a batch gave back: its first result set (if any statement returned rows)
// and the rows its statements changed.
struct BatchResult {
  std::optional<ResultSet> first;
  int64_t records_affected = -1;
};

// One argument of a stored-procedure call. Positional when `name` is empty.
struct ProcArgument {
  std::string name;
  int32_t type = kAdVarWChar;
  int32_t direction = kParamInput;
  int32_t size = 0;
  Variant value;  // in: the value passed; out: the value received
};

// What a transaction changed in one table of the database.
struct TableChanges {
  std::string table;  // as the engine's catalogue spells it
  int64_t inserted = 0;
  int64_t updated = 0;
  int64_t deleted = 0;
  bool created = false;  // made by the transaction
  bool dropped = false;  // dropped by the transaction (its rows are not counted)
};

// The changes a recording session reports (Session::RecordChanges).
struct ChangeReport {
  // The tables with a change, by name with letter case ignored.
  std::vector<TableChanges> tables;
  // True when the counts are of content: a row counts as updated only when one of its
  // values differs afterwards, a row inserted and deleted again does not show, and work
  // undone by a rollback to a savepoint is not counted. False when some table's counts
  // are of the row operations the engine ran (on PostgreSQL, a table the log's
  // triggers do not watch: pg_change_log.h), where each of those shows.
  bool exact = true;
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs a T-SQL text; `markers` bind its "?" markers in order. Raises ComError.
  virtual BatchResult Execute(const std::string& text, std::span<const Variant> markers) = 0;
  // Calls a stored procedure; output and return-value arguments receive their values.
  virtual BatchResult CallProcedure(const std::string& name, std::vector<ProcArgument>& args) = 0;
  // The provider's connection properties ("DBMS Name", "DBMS Version", ...).
  virtual std::vector<std::pair<std::string, Variant>> ProviderProperties() = 0;
  // Ends the session: its temporary tables go, its physical session is let go.
  // Never raises.
  virtual void Close() noexcept = 0;

  // Change tracking. Starts recording, for the rest of the session's transaction, the
  // rows changed in the tables of the database's own schema (not temporary tables),
  // whichever logical session of that transaction changes them. The cost grows with the
  // rows changed, not with the tables. False when the engine cannot record, or the
  // session is in no transaction (autocommit); then nothing is recorded. Asking again
  // while recording keeps the recording that runs. The recording ends with the
  // transaction. Raises ComError when the engine fails.
  virtual bool RecordChanges() { return false; }
  // What the transaction changed since recording began; nullopt when it is not being
  // recorded. Raises ComError.
  virtual std::optional<ChangeReport> RecordedChanges() { return std::nullopt; }
};

class Provider {
 public:
  virtual ~Provider() = default;
  // Opens a logical session. Raises ComError when the database cannot be reached.
  virtual std::unique_ptr<Session> Open(const ConnectionString& options, const std::string& user,
                                        const std::string& password) = 0;
};

// Registers `provider` under `name` (letter case ignored), replacing an earlier one.
void RegisterProvider(const std::string& name, std::shared_ptr<Provider> provider);
// The provider registered under `name`, or nullptr.
std::shared_ptr<Provider> FindProvider(const std::string& name);

// Statement trace, reported by the session that ran the batch.
bool TraceEnabled();
void EmitTrace(const TraceEvent& event);

namespace testing {
// Makes the n-th statement run from now on (counted over the process, from 1) fail
// with an injected error; 0 switches the fault off. For tests of error paths.
void FailNthStatement(int n);
// True while a fault armed by FailNthStatement has not fired yet: after an operation,
// false means its n-th statement was reached (even when the operation swallowed the
// error).
bool InjectedFaultPending();
// Makes the process end at once (_exit with kKilledExitCode, no clean-up, no commit)
// just before the n-th statement from now on runs, as a power cut or a killed server
// process would; 0 switches it off. In a build with the tests (R7M_TEST_HOOKS) the
// environment variable R7M_TEST_KILL_AT=N arms the same from the start of a process
// (for programs driven by tests); other builds ignore it.
inline constexpr int kKilledExitCode = 86;
void KillAtStatement(int n);
}  // namespace testing

// Called by providers before every statement they run; raises the injected fault
// or ends the process at the armed kill point.
void CheckInjectedFault(const std::string& statement);

}  // namespace rt::data
