// stdcost set-period YEAR PERIOD [--unclosed]: SetCurrentPeriod, the current
// standard-cost period moved, with --unclosed the data of later periods deleted.
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/data/ado.h"
#include "src/period/c_periodic.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/para_defaults.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

// Parses the whole text as a 32-bit integer with std::from_chars. "12a" stops early and
// "99999999999" is out of range, so both are refused, and so is a leading '+'. "-3" parses and is
// left to CheckPeriod to refuse.
int32_t LongArgument(const char* what, const std::string& text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(TrFormat("{} must be a whole number, not '{}'", what, text));
  }
  return value;
}

// The years of the ledger calendar (t_PeriodDate); the years a datetime holds when
// the calendar is empty.
std::pair<int32_t, int32_t> CalendarYears(const std::string& dsn) {
  TraceLabel label("stdcost: calendar years");
  auto rows = Query(ConnectionStringOf(dsn), "SELECT MIN(FYear), MAX(FYear) FROM t_PeriodDate");
  // MIN and MAX over an empty table still return one row of two NULLs, so an empty calendar is
  // caught by the null test. A closed or empty result falls through to the same wide range.
  if (rows && rows->State() == rt::data::kStateOpen && !rows->IsEOF()) {
    rt::Variant first = rows->FieldValue(rt::Variant(int32_t{0}));
    rt::Variant last = rows->FieldValue(rt::Variant(int32_t{1}));
    if (!first.IsNull() && !last.IsNull()) return {first.ToLong(), last.ToLong()};
  }
  return {1753, 9999};
}

// Refuses a period outside 1 to the account set's period count, then a year outside the calendar.
// The period is checked first, so when both are wrong the period is reported. When PeriodCount
// gives 0 or less only the lower bound applies: with 12 periods, 13 is refused; with 0 periods, 40
// passes.
void CheckPeriod(const std::string& dsn, int32_t year, int32_t period) {
  const int32_t count = PeriodCount(dsn);
  if (period < 1 || (count > 0 && period > count)) {
    throw UsageError(count > 0 ? TrFormat("PERIOD must be a period from 1 to {0} (the account "
                                          "set's year has {0} periods), not {1}",
                                          count, period)
                               : TrFormat("PERIOD must be a period from 1 to the account set's "
                                          "period count, not {}",
                                          period));
  }
  // The calendar is queried only after the period has passed.
  auto [first, last] = CalendarYears(dsn);
  if (year < first || year > last) {
    throw UsageError(TrFormat("YEAR must be a year of the ledger calendar ({} to {}), not {}",
                              first, last, year));
  }
}

// Reopening closed periods deletes their data: the user sees what goes, table by
// table (a dry run of the same call), and agrees on a terminal or with --yes. False
// when the user declined.
bool ConfirmDeletion(const CommandContext& context, const std::string& dsn, int32_t year,
                     int32_t period, bool yes) {
  if (yes) return true;  // agreed beforehand: no need to run the operation twice
  // The preview makes the real call with unclosed set, as a dry run, so its row counts are what
  // the confirmed run would delete.
  WriteOutcome preview = RunWrite(dsn, "SetCurrentPeriod (preview)", /*dry_run=*/true, [&] {
    r7m::CPeriodic periodic;
    periodic.SetCurrentPeriod(dsn, year, period, true);
  });
  int64_t deleted = 0;
  for (const TableChange& c : preview.changes) deleted += c.deleted;
  // Only a counted preview with zero deletions skips the question. An uncounted one goes on to the
  // listing and the question.
  if (preview.counted && deleted == 0) return true;  // nothing of a later period exists
  std::fprintf(context.err,
               Tr("set-period %d %d --unclosed deletes the data of the later periods:\n"), year,
               period);
  PrintChanges(context.err, preview);
  // With no terminal to ask on, it stops with a usage error (exit 2), after the listing has
  // already gone to the error stream.
  if (!Interactive()) {
    throw UsageError(
        Tr("set-period --unclosed deletes rows (shown above); give --yes to go ahead, or "
           "--dry-run to see the whole effect"));
  }
  // A "no" makes RunSetPeriod print that nothing changed and return kDeclined.
  return AskYes(context.err, TrFormat("Delete them and make {} the current period?",
                                      Period{year, period}.Text()));
}

int RunSetPeriod(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  // The flags are taken out of args before RejectUnknownOptions, which would otherwise refuse
  // them, and before the positional arguments are counted.
  bool dry_run = TakeDryRun(context, &args);
  bool unclosed = TakeFlag(&args, "--unclosed");
  bool yes = TakeYes(context, &args);
  RejectUnknownOptions(args, "set-period");
  if (args.size() != 2) throw UsageError(Tr("set-period needs YEAR PERIOD"));
  int32_t year = LongArgument("YEAR", args[0]);
  int32_t period = LongArgument("PERIOD", args[1]);
  std::string dsn = context.RequireDsn();
  // This check runs before any write and before the confirmation, so a wrong YEAR or PERIOD never
  // reaches the preview.
  CheckPeriod(dsn, year, period);
  // A dry run skips the question, because its own changes are rolled back and its listing is
  // printed at the end.
  if (unclosed && !dry_run && !ConfirmDeletion(context, dsn, year, period, yes)) {
    std::fprintf(context.err, "%s", Tr("stdcost: nothing was changed.\n"));
    return kDeclined;
  }

  // The period before is shown when it can be read; a profile that holds none is
  // what set-period repairs, so it does not stop the command.
  std::optional<Period> before;
  Period after;
  // The previous period is read inside the same run just before SetCurrentPeriod, and the new one
  // just after it. In a dry run the new value is read before the rollback, so the message can say
  // what the period would be.
  WriteOutcome outcome = RunWrite(dsn, "SetCurrentPeriod", dry_run, [&] {
    {
      // The inner block ends this label before SetCurrentPeriod runs, so the label covers only the
      // read of the old period.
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
  // previous is null when the old period could not be read. AddChangesJson adds the dryRun,
  // committed and changes fields that the help lists.
  if (context.options.json) {
    nlohmann::ordered_json doc = {
        {"previous", before ? nlohmann::ordered_json(before->Text()) : nlohmann::ordered_json()},
        {"period", after.Text()},
        {"unclosed", unclosed}};
    AddChangesJson(&doc, outcome);
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  const std::string was =
      before ? TrFormat("it was {}", before->Text()) : Tr("the profile held none before");
  std::fprintf(context.out,
               dry_run ? Tr("The current standard-cost period would be %s (%s)%s.\n")
                       : Tr("The current standard-cost period is now %s (%s)%s.\n"),
               after.Text().c_str(), was.c_str(),
               unclosed ? Tr("; the data of later periods deleted") : "");
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec SetPeriodCommand() {
  return {
      "set-period",
      "YEAR PERIOD [--unclosed [--yes]] [--dry-run]",
      N_("make YEAR/PERIOD the current standard-cost period (SetCurrentPeriod)"),
      RunSetPeriod,
      N_("Rewrites the \"StdCost\" profile entries CurrentYear and CurrentPeriod. PERIOD\n"
         "must be from 1 to \"GL\" \"PeriodCount\" and YEAR a year of the ledger calendar\n"
         "(t_PeriodDate); anything else is refused (exit 2).\n"
         "  --unclosed   also delete every row of a later period from StdCostBalance,\n"
         "               StdCost_StandardData and StdCost_CustomExpStdData (with their\n"
         "               entries): reopening closed periods. It first shows what it\n"
         "               would delete, table by table, and asks on a terminal; without\n"
         "               a terminal it needs --yes (exit 2 otherwise). Exit 6 when the\n"
         "               question is answered no (nothing changed).\n"
         "  --yes        delete without asking\n\n"
         "Output: the new and the previous period (none when the profile held no\n"
         "whole numbers there), and the rows changed per table.\n"
         "--json: {\"previous\": \"2011.09\" or null, \"period\": \"2011.05\", \"unclosed\": B,\n"
         "\"dryRun\": B, \"committed\": B, \"changes\": [...]}.\n\n"
         "Example: stdcost --db acct.db set-period 2011 5 --unclosed --dry-run\n"),
      /*writes=*/true};
}

}  // namespace stdcost
