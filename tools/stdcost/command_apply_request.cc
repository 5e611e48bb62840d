// stdcost apply-request KEY=VALUE...: UpdateEffectRequestData, an effect
// requisition's new costs written into items, bills and balances.
#include <optional>
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/key_values.h"
#include "tools/stdcost/para_defaults.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

// TakeDryRun is given a copy because `given` is const. The remaining words are then checked, so
// "--dry-run" may stand among the KEY=VALUE pairs.
int RunApplyRequest(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  RejectUnknownOptions(args, "apply-request");
  auto para = ParaFromArguments(args);
  // Each accepted key is paired with the kind of value it must hold. Any other key, or a value of
  // the wrong kind, is refused here before any connection is used.
  CheckParaKeys(*para,
                {{"InterID", KeyKind::kWholeNumber},
                 {"CostTypeID", KeyKind::kWholeNumber},
                 {"CurYear", KeyKind::kYear},
                 {"CurPeriod", KeyKind::kPeriod},
                 {"YearPeriod", KeyKind::kText},
                 {"DateBegin", KeyKind::kDate},
                 {"Closed", KeyKind::kFlag},
                 {"InventoryType", KeyKind::kWholeNumber},
                 {"InvTypeInterIDs", KeyKind::kText},
                 {"UserID", KeyKind::kWholeNumber}},
                "apply-request");
  std::string dsn = context.RequireDsn();
  CheckPeriodKey(dsn, *para);

  // Gets the names of the keys that FillApplyRequestDefaults supplies. They are marked with "*" in
  // the text output and listed under "defaults" in the JSON.
  std::vector<std::string> defaulted;
  bool result = false;
  // The defaults are filled inside the write, together with the service call. The lambda hands
  // `result` and `defaulted` back by reference for use after RunWrite returns.
  WriteOutcome outcome = RunWrite(dsn, "UpdateEffectRequestData", dry_run, [&] {
    FillApplyRequestDefaults(dsn, *para, &defaulted);
    r7m::CMStdCostPublic service;
    result = service.UpdateEffectRequestData(dsn, para);
  });

  // A requisition is made for one period; applied in another it reprices that
  // period's bills with costs proposed for the first, which is worth a word.
  const int32_t id = para->Value("InterID").ToLong();
  // Runs after the write, so an InterID, CurYear or CurPeriod left out on the command line has
  // already been filled in `para` by the defaults. An empty result means the requisition's period
  // is unknown, and then no warning is given.
  std::optional<Period> made_in = RequisitionPeriod(ConnectionStringOf(dsn), id);
  const Period applied_in{static_cast<int32_t>(para->Value("CurYear").ToLong()),
                          static_cast<int32_t>(para->Value("CurPeriod").ToLong())};
  // Both year and period must match. For example, a requisition made in 2011.09 and applied in
  // 2011.10 warns, and so does one made in 2010.09 and applied in 2011.09.
  if (made_in && (made_in->year != applied_in.year || made_in->period != applied_in.period)) {
    // The warning goes to stderr in both output modes, so JSON on stdout stays a single document.
    // The wording follows dry_run.
    std::fprintf(context.err,
                 dry_run ? Tr("stdcost: warning: effect requisition %d was made in period %s and "
                              "would be applied in period %s\n")
                         : Tr("stdcost: warning: effect requisition %d was made in period %s and "
                              "was applied in period %s\n"),
                 id, made_in->Text().c_str(), applied_in.Text().c_str());
  }
  if (context.options.json) {
    // `para` is wrapped as an object Variant so that VariantJson can render the whole dictionary,
    // defaults included.
    nlohmann::ordered_json doc = {{"result", result},
                                  {"para", VariantJson(rt::Variant(rt::ObjectPtr(para)))},
                                  {"defaults", defaulted}};
    // Adds the dry-run, committed and per-table change fields that the help text promises.
    AddChangesJson(&doc, outcome);
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  std::fprintf(context.out, Tr("Parameters: %s\n"), DescribePara(*para, defaulted).c_str());
  if (!defaulted.empty())
    std::fprintf(context.out, "%s", Tr("            (* taken from the account set)\n"));
  // Shows the values actually used, whether given or defaulted, so the line names the real
  // requisition and period.
  std::fprintf(context.out,
               dry_run ? Tr("\nWould apply effect requisition %s (cost type %s) in period %s.\n")
                       : Tr("\nApplied effect requisition %s (cost type %s) in period %s.\n"),
               DisplayText(para->Value("InterID")).c_str(),
               DisplayText(para->Value("CostTypeID")).c_str(),
               DisplayText(para->Value("YearPeriod")).c_str());
  // Prints the rows changed per table, which in a dry run are the changes that were rolled back.
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

// The writes flag marks apply-request as a command that changes the account set.
CommandSpec ApplyRequestCommand() {
  return {"apply-request",
          "[KEY=VALUE...] [--dry-run]",
          N_("apply an effect requisition: its new costs into items, stock bills, work in "
             "process and balances (UpdateEffectRequestData)"),
          RunApplyRequest,
          N_("Each KEY=VALUE becomes an entry of dctPara (as in make-request); any other key,\n"
             "or a value of the wrong kind, is refused with exit 2 before anything runs. Keys:\n"
             "  InterID       default: the latest requisition (highest FID)\n"
             "  CostTypeID    default: that requisition's cost type\n"
             "  CurYear, CurPeriod   default: the current standard-cost period\n"
             "  YearPeriod    default: their year-period text (2011.09)\n"
             "  DateBegin     default: the first day of CurYear/CurPeriod; stock bills from\n"
             "                this day on are repriced\n"
             "  Closed        default 0: revalue the opening work in process in full;\n"
             "                1: set the standard hour rates of the hours bills instead\n"
             "  InventoryType 2: revalue work in process raising balances only, and mark the\n"
             "                bills of InvTypeInterIDs (default \"\") audited by UserID\n"
             "                (default: the context's UserID)\n\n"
             "Output: the parameters (* marks defaults) and the rows changed per table; a\n"
             "warning on stderr when the requisition was made in another period.\n"
             "--json: {\"result\": true, \"para\": {...}, \"defaults\": [...], \"dryRun\": B,\n"
             "\"committed\": B, \"changes\": [...]}.\n\n"
             "Example: stdcost --db acct.db apply-request --dry-run\n"),
          /*writes=*/true};
}

}  // namespace stdcost
