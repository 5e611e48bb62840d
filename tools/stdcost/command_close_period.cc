// stdcost close-period: ClosePeriod, the current standard-cost period closed and the
// next one opened.
#include <optional>
#include <vector>

#include "src/period/c_periodic.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

int RunClosePeriod(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  RejectUnknownOptions(args, "close-period");
  if (!args.empty()) throw UsageError(Tr("close-period takes no arguments"));
  std::string dsn = context.RequireDsn();

  // Both periods are filled inside the write. `before` is the period being closed and `after` is
  // the one that becomes current; for example, 2011.09 gives 2011.10.
  Period before, after;
  // An empty value leaves "varianceSettled" as null in the JSON and suppresses the note.
  std::optional<bool> settled;  // unknown when the check itself fails
  WriteOutcome outcome = RunWrite(dsn, "ClosePeriod", dry_run, [&] {
    {
      TraceLabel label("stdcost: current period");
      // Read before ClosePeriod moves the current period, otherwise it would report the new one.
      before = CurrentStdCostPeriod(dsn);
    }
    {
      // Closing does not require the settlement, but a user should know it is missing.
      TraceLabel label("stdcost: variance settlement");
      // A failing check only leaves `settled` empty and must not stop the close, since closing
      // does not need the settlement.
      try {
        settled = r7m::CPeriodic().CheckIsEoPCostVarClosing(dsn);
      } catch (const rt::ComError&) {
      }
    }
    r7m::CPeriodic periodic;
    periodic.ClosePeriod(dsn);
    TraceLabel label("stdcost: new period");
    // Read inside the same run, so a dry run still reports the period that would become current
    // before everything rolls back.
    after = CurrentStdCostPeriod(dsn);
  });
  if (context.options.json) {
    nlohmann::ordered_json doc = {
        {"closed", before.Text()},
        {"period", after.Text()},
        {"varianceSettled", settled ? nlohmann::ordered_json(*settled) : nlohmann::ordered_json()}};
    AddChangesJson(&doc, outcome);
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  if (dry_run) {
    std::fprintf(context.out,
                 Tr("Closing period %s would make %s the current standard-cost period.\n"),
                 before.Text().c_str(), after.Text().c_str());
  } else {
    std::fprintf(context.out, Tr("Closed period %s. The current standard-cost period is now %s.\n"),
                 before.Text().c_str(), after.Text().c_str());
  }
  // The note appears only when the check ran and found no settlement, not when the check itself
  // failed.
  if (settled && !*settled) {
    std::fprintf(context.out,
                 Tr("Note: the cost-variance settlement of period %s had not been made "
                    "(check-variance tells).\n"),
                 before.Text().c_str());
  }
  // In a dry run these are the rows that were changed and then rolled back.
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec ClosePeriodCommand() {
  return {"close-period",
          "[--dry-run]",
          N_("close the current standard-cost period and open the next (ClosePeriod)"),
          RunClosePeriod,
          N_("In one transaction: copies the period's standard-data and custom-expense\n"
             "standard-data bills into the next period (new bill numbers), carries the\n"
             "balances forward (StdCostBalance), makes the next period current (after the\n"
             "last period of the year, period 1 of the next year, by \"GL\" \"PeriodCount\")\n"
             "and has the report component clear its cached differences.\n\n"
             "Output: the closed and the new period, a note when the cost-variance\n"
             "settlement of the closed period had not been made (closing does not need it),\n"
             "and the rows changed per table.\n"
             "--json: {\"closed\": \"2011.09\", \"period\": \"2011.10\", \"varianceSettled\": B\n"
             "or null, \"dryRun\": B,\n"
             "\"committed\": B, \"changes\": [...]}.\n"),
          /*writes=*/true};
}

}  // namespace stdcost
