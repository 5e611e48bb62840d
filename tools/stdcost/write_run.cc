/*
 * Runs a writing operation inside one host transaction and reports what it changed. RunWrite opens
 * a ChangeCounter inside the transaction before the body, so the counter sees the body's changes
 * from the start. It then reads the operation's vote, collects the changes unless the operation
 * aborted, and on a dry run casts SetAbort last. The resulting WriteOutcome feeds PrintChanges for
 * readers and AddChangesJson or ChangesJsonMembers for JSON. A process-wide flag records whether
 * anything has been committed.
 */
#include "tools/stdcost/write_run.h"

#include <memory>

#include "runtime/host/transaction.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/progress.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/text_table.h"
#include "tools/stdcost/words.h"

namespace stdcost {

namespace {
bool g_change_report = true;
}  // namespace

void SetChangeReport(bool on) { g_change_report = on; }

WriteOutcome RunWrite(const std::string& dsn, const std::string& operation, bool dry_run,
                      const std::function<void()>& body) {
  WriteOutcome outcome;
  outcome.dry_run = dry_run;
  // The flag is read once per call, so SetChangeReport affects only later runs.
  outcome.skipped = !g_change_report;
  std::string connection_string = ConnectionStringOf(dsn);
  rt::host::RunTransactional([&] {
    std::unique_ptr<ChangeCounter> counter;
    if (g_change_report) {
      TraceLabel label("stdcost: counting changes");
      counter = std::make_unique<ChangeCounter>(connection_string);
    }
    {
      // The inner scope ends the operation's label and progress step before the counter's own
      // reads, so those batches are not charged to the operation.
      TraceLabel label(operation);
      ProgressStep step(operation);
      body();
    }
    // The vote is read before the program's own SetAbort, so a dry run alone never shows as
    // operation_aborted.
    rt::host::Transaction* transaction = rt::host::CurrentTransaction();
    outcome.operation_aborted =
        transaction != nullptr && transaction->LastVote() == rt::host::Vote::kAbort;
    if (counter) {
      outcome.counted = counter->Counted();
      // Changes are not read after an abort, because nothing the operation did stays.
      if (!outcome.operation_aborted && outcome.counted) {
        TraceLabel label("stdcost: counting changes");
        outcome.changes = counter->Changes();
      }
      // Destroying the counter closes its connection while the transaction is still running.
      counter.reset();
    }
    // The program's vote comes last, so it is the one that counts.
    if (dry_run) rt::host::SetAbort();
  });
  // An exception leaving RunTransactional skips this, so only a finished, non-dry, non-aborted run
  // marks a commit.
  if (outcome.Committed()) NoteCommitted();
  return outcome;
}

namespace {
bool g_committed = false;
}  // namespace

void NoteCommitted() { g_committed = true; }
bool AnythingCommitted() { return g_committed; }

void PrintChanges(std::FILE* out, const WriteOutcome& outcome) {
  // The checks run in order: an operation abort overrides a dry run, and --no-changes comes before
  // the engine's ability to count.
  if (outcome.operation_aborted) {
    std::fprintf(out, "%s",
                 Tr("Nothing was changed: the operation voted to abort its transaction.\n"));
    return;
  }
  if (outcome.skipped) {
    std::fprintf(out, "%s",
                 outcome.dry_run ? Tr("Dry run: everything was rolled back.\n")
                                 : Tr("The work was committed.\n"));
    return;
  }
  if (!outcome.counted) {
    std::fprintf(
        out, "%s",
        outcome.dry_run
            ? Tr("Dry run: everything was rolled back (this engine does not count the changes).\n")
            : Tr("The work was committed (this engine does not count the changes).\n"));
    return;
  }
  if (outcome.changes.empty()) {
    std::fprintf(
        out, "%s",
        outcome.dry_run ? Tr("It would change no row; rolled back.\n") : Tr("No row changed.\n"));
    return;
  }
  std::fprintf(out, "%s",
               outcome.dry_run
                   ? Tr("It would change (dry run: rolled back, nothing was written):\n")
                   : Tr("Changed:\n"));
  TextTable table({Tr("table"), Tr("inserted"), Tr("updated"), Tr("deleted")},
                  {false, true, true, true});
  // Only the three counts of the accumulator are used; its name and flags stay empty.
  TableChange total;
  for (const TableChange& c : outcome.changes) {
    std::string name = c.table;
    if (c.created) name += Tr(" (new table)");
    if (c.dropped) name += Tr(" (dropped)");
    table.AddRow(
        {name, std::to_string(c.inserted), std::to_string(c.updated), std::to_string(c.deleted)});
    total.inserted += c.inserted;
    total.updated += c.updated;
    total.deleted += c.deleted;
  }
  const size_t tables = outcome.changes.size();
  table.AddTotal(
      {tables == 1 ? TrFormat("total ({} table)", tables) : TrFormat("total ({} tables)", tables),
       std::to_string(total.inserted), std::to_string(total.updated),
       std::to_string(total.deleted)});
  table.Print(out, "  ");
}

void AddChangesJson(nlohmann::ordered_json* doc, const WriteOutcome& outcome) {
  (*doc)["dryRun"] = outcome.dry_run;
  (*doc)["committed"] = outcome.Committed();
  // Null means not counted, including under --no-changes; an empty array means counted with
  // nothing changed.
  if (!outcome.counted) {
    (*doc)["changes"] = nullptr;
    return;
  }
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  for (const TableChange& c : outcome.changes) {
    nlohmann::ordered_json change = {{"table", c.table},
                                     {"inserted", c.inserted},
                                     {"updated", c.updated},
                                     {"deleted", c.deleted}};
    // "created" and "dropped" appear only when true.
    if (c.created) change["created"] = true;
    if (c.dropped) change["dropped"] = true;
    changes.push_back(std::move(change));
  }
  (*doc)["changes"] = std::move(changes);
}

std::string ChangesJsonMembers(const WriteOutcome& outcome) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  AddChangesJson(&doc, outcome);
  const std::string text = DumpJson(doc);
  // Removes the dump's first and last characters, the braces, leaving members to insert into
  // another object.
  return text.substr(1, text.size() - 2);  // without the braces
}

bool TakeDryRun(const CommandContext& context, std::vector<std::string>* args) {
  // The flag is taken before the ||, so --dry-run is removed from the arguments even when the
  // global option is already on.
  bool here = TakeFlag(args, "--dry-run");
  return here || context.options.dry_run;
}

}  // namespace stdcost
