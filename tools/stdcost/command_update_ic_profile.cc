// stdcost update-ic-profile: UpdateICSystemProfile, the inventory-accounting
// parameters that standard costing needs.
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

int RunUpdateIcProfile(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  // --dry-run is removed before RejectUnknownOptions, so it is the only option accepted.
  bool dry_run = TakeDryRun(context, &args);
  RejectUnknownOptions(args, "update-ic-profile");
  if (!args.empty()) throw UsageError(Tr("update-ic-profile takes no arguments"));
  std::string dsn = context.RequireDsn();

  bool result = false;
  // The service call runs inside RunWrite, so with --dry-run its writes are counted and rolled
  // back. Its boolean result is kept for the JSON output.
  WriteOutcome outcome = RunWrite(dsn, "UpdateICSystemProfile", dry_run, [&] {
    r7m::CMStdCostPublic service;
    result = service.UpdateICSystemProfile(dsn);
  });
  // The JSON carries the call's result as returned, and the exit status is 0 for either value.
  if (context.options.json) {
    nlohmann::ordered_json doc = {{"result", result}};
    AddChangesJson(&doc, outcome);
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  // The text output does not look at result: the sentence depends only on --dry-run.
  std::fprintf(context.out, "%s",
               dry_run ? Tr("Would set the inventory-accounting parameters (category IC) for "
                            "standard costing,\nitem standard costs from plan prices and the "
                            "difference adjustment bill template.\n")
                       : Tr("Set the inventory-accounting parameters (category IC) for standard "
                            "costing,\nitem standard costs from plan prices and the difference "
                            "adjustment bill template.\n"));
  // Then come the rows changed per table, from the counts RunWrite gathered.
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec UpdateIcProfileCommand() {
  return {"update-ic-profile",
          "[--dry-run]",
          N_("set the inventory-accounting parameters that standard costing needs "
             "(UpdateICSystemProfile)"),
          RunUpdateIcProfile,
          N_("Sets twelve \"IC\" profile entries (CheckBillPosted, CalculateType, ...,\n"
             "NoAmountRedBlueBill), copies each item's plan price into its unit standard\n"
             "cost and its payables account into its purchase-variance account\n"
             "(t_ICItemStandard), and renames the list template \"成本调整\". Checks nothing\n"
             "first; running it twice gives the same end state.\n\n"
             "Output: the rows changed per table (--json: {\"result\": true, \"dryRun\": B,\n"
             "\"committed\": B, \"changes\": [...]}). Exit 0, or 1 on a raised error.\n"),
          /*writes=*/true};
}

}  // namespace stdcost
