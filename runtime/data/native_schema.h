// Native schema steps: objects an application keeps in its databases that T-SQL, and
// so the dialect engine, cannot make (triggers on SQLite and PostgreSQL), written in
// each engine's own SQL.
//
// An application registers its steps once (a static registration in its installer
// library). Each step says how to tell that it is needed and what to run:
//  - its installer runs them with RunNativeSchemaSteps inside the transaction that
//    made the tables, so a new database gets them with everything else;
//  - a database made before a step existed gets it from the first connection that a
//    process opens to it (SQLite: when the file's first physical connection is
//    opened; PostgreSQL: with the dialect engine's own objects, see pg_setup.h), by a
//    login that may create objects. On PostgreSQL one that may not is told what to do,
//    as for the engine's objects; an SQLite file that cannot be written is left as it
//    is (its readers see no difference).
// A step whose tables do not exist (an empty database, before its installer ran) is
// not needed: its "needed" query must say so.
// Thread safety: registration happens before any connection is opened (static
// initialisation); the rest is read-only and may run on any thread.
#pragma once

#include <string>
#include <vector>

namespace rt::data {

class Connection;

struct NativeSchemaStep {
  std::string name;
  // A query whose first row's first value is 1 when the step must run, 0 otherwise.
  std::string sqlite_needed;
  // Statements without results, run in one transaction (or in the caller's).
  std::string sqlite_script;
  std::string postgres_needed;
  std::vector<std::string> postgres_statements;
};

// Adds a step. Returns true, so that a namespace-scope constant can register it.
bool RegisterNativeSchemaStep(NativeSchemaStep step);

// The registered steps, in the order of registration.
const std::vector<NativeSchemaStep>& NativeSchemaSteps();

// Runs every needed step on the database of `connection`, which must be open inside
// the calling thread's host transaction: the steps join that transaction and commit or
// roll back with it. Nothing is run on SQL Server (its own objects are T-SQL). Raises
// ComError: 5 outside a host transaction, else the engine's error.
void RunNativeSchemaSteps(Connection& connection);

}  // namespace rt::data
