// stdcost set-period YEAR PERIOD [--unclosed]: SetCurrentPeriod, the current
// standard-cost period moved, with --unclosed the data of later periods deleted.
#include <charconv>
#include <optional>
#include <vector>

#include "src/period/c_periodic.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

int32_t LongArgument(const char* what, const std::string& text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(what) + " must be a whole number, not '" + text + "'");
  }
  return value;
}

int RunSetPeriod(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  bool unclosed = TakeFlag(&args, "--unclosed");
  RejectUnknownOptions(args, "set-period");
  if (args.size() != 2) throw UsageError("set-period needs YEAR PERIOD");
  int32_t year = LongArgument("YEAR", args[0]);
  int32_t period = LongArgument("PERIOD", args[1]);
  std::string dsn = context.RequireDsn();

  // The period before is shown when it can be read; a profile that holds none is
  // what set-period repairs, so it does not stop the command.
  std::optional<Period> before;
  Period after;
  WriteOutcome outcome = RunWrite(dsn, "SetCurrentPeriod", dry_run, [&] {
    {
      TraceLabel label("stdcost: current period");
      try {
        before = CurrentStdCostPeriod(dsn);
      } catch (const rt::ComError&) {
        // Left empty: the profile held no period.
      }
    }
    r7m::CPeriodic periodic;
    periodic.SetCurrentPeriod(dsn, year, period, unclosed);
    TraceLabel label("stdcost: new period");
    after = CurrentStdCostPeriod(dsn);
  });
  if (context.options.json) {
    std::fprintf(context.out, "{\"previous\": %s, \"period\": %s, \"unclosed\": %s, %s}\n",
                 before ? JsonString(before->Text()).c_str() : "null",
                 JsonString(after.Text()).c_str(), unclosed ? "true" : "false",
                 ChangesJsonMembers(outcome).c_str());
    return 0;
  }
  const std::string was = before ? "it was " + before->Text() : "the profile held none before";
  std::fprintf(context.out, "The current standard-cost period %s %s (%s)%s.\n",
               dry_run ? "would be" : "is now", after.Text().c_str(), was.c_str(),
               unclosed ? "; the data of later periods deleted" : "");
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec SetPeriodCommand() {
  return {"set-period",
          "YEAR PERIOD [--unclosed] [--dry-run]",
          "make YEAR/PERIOD the current standard-cost period (SetCurrentPeriod)",
          RunSetPeriod,
          "Rewrites the \"StdCost\" profile entries CurrentYear and CurrentPeriod. No\n"
          "range check is made (the operation takes any year and period).\n"
          "  --unclosed   also delete every row of a later period from StdCostBalance,\n"
          "               StdCost_StandardData and StdCost_CustomExpStdData (with their\n"
          "               entries): reopening closed periods\n\n"
          "Output: the new and the previous period (none when the profile held no\n"
          "whole numbers there), and the rows changed per table.\n"
          "--json: {\"previous\": \"2011.09\" or null, \"period\": \"2011.05\", \"unclosed\": B,\n"
          "\"dryRun\": B, \"committed\": B, \"changes\": [...]}.\n\n"
          "Example: stdcost --db acct.db set-period 2011 5 --unclosed --dry-run\n",
          /*writes=*/true};
}

}  // namespace stdcost
