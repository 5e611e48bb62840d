// How the program runs a writing operation: inside one host transaction of its own,
// which the library's public calls join, with the data access layer recording the
// rows it changes (table_changes.h), so the command can say what changed, table by
// table. --no-changes leaves the recording and the report out.
//
// With --dry-run the operation runs completely (every batch, every outside
// component, the requisition that it writes can be read and shown) and the program
// then casts the last vote, SetAbort: the host rolls everything back, and the
// account set is left exactly as it was.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/stdcost/commands.h"
#include "tools/stdcost/table_changes.h"

namespace stdcost {

struct WriteOutcome {
  bool dry_run = false;
  // The operation's own last vote was SetAbort (a refusal, or a requisition with no
  // item to propose): nothing it did stays, dry run or not.
  bool operation_aborted = false;
  bool counted = false;  // changes were counted (the engine records them)
  bool skipped = false;  // --no-changes: not counted, not reported
  std::vector<TableChange> changes;

  bool Committed() const { return !dry_run && !operation_aborted; }
};

// Runs `body` (which calls the library and may read what it wrote) as one host
// transaction on the account set of `dsn`. `operation` names the step for the
// progress line and the SQL trace. A raised error rolls everything back and passes
// on.
WriteOutcome RunWrite(const std::string& dsn, const std::string& operation, bool dry_run,
                      const std::function<void()>& body);

// The readable account of the changes: a table of rows inserted, updated and
// deleted per table with a total, or why there is none.
void PrintChanges(std::FILE* out, const WriteOutcome& outcome);

// Adds "dryRun": B, "committed": B, "changes": [{"table": ..., "inserted": N,
// "updated": N, "deleted": N}, ...] (null when not counted) to the JSON object `doc`.
void AddChangesJson(nlohmann::ordered_json* doc, const WriteOutcome& outcome);
// The same members as text, for an object written by hand.
std::string ChangesJsonMembers(const WriteOutcome& outcome);

// Whether writing commands count and report their changes (on unless --no-changes).
void SetChangeReport(bool on);

// Marks that work of this run was committed, so that output that cannot be written
// afterwards ends with kExitOutputLost, not as a rollback would.
void NoteCommitted();
bool AnythingCommitted();

// Takes --dry-run from the command's arguments, or the global one.
bool TakeDryRun(const CommandContext& context, std::vector<std::string>* args);

}  // namespace stdcost
