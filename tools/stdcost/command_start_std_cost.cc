// stdcost start-std-cost: StartStdCost, which enables standard costing or refuses
// with the reason in the caller's language.
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

// Exit status of a refusal: not an error of the program, nor a success.
constexpr int kRefused = 3;

int RunStartStdCost(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  // --dry-run is removed before RejectUnknownOptions, so it is the only option accepted.
  bool dry_run = TakeDryRun(context, &args);
  RejectUnknownOptions(args, "start-std-cost");
  if (!args.empty()) throw UsageError(Tr("start-std-cost takes no arguments"));
  std::string dsn = context.RequireDsn();

  std::string message;
  // StartStdCost runs inside RunWrite, so a dry run rolls back whatever it wrote and reports the
  // counted changes.
  WriteOutcome outcome = RunWrite(dsn, "StartStdCost", dry_run, [&] {
    r7m::CMStdCostPublic service;
    message = service.StartStdCost(dsn);
  });
  // An empty message means the checks passed and standard costing was enabled. Any text is the
  // refusal, already in the caller's language.
  bool enabled = message.empty();
  if (context.options.json) {
    nlohmann::ordered_json doc = {{"enabled", enabled}, {"message", message}};
    AddChangesJson(&doc, outcome);
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    // The exit status follows the outcome in JSON mode too: 0 when enabled, kRefused when refused.
    return enabled ? 0 : kRefused;
  }
  // A refusal prints only the message, with no change list after it.
  if (!enabled) {
    std::fprintf(context.out, Tr("Standard costing was not enabled:\n  %s\n"), message.c_str());
    return kRefused;
  }
  // The wording depends only on --dry-run, and the change list follows only this success message.
  std::fprintf(context.out, "%s\n",
               dry_run ? Tr("Standard costing would be enabled (the checks passed).")
                       : Tr("Standard costing is enabled: every item is costed at its standard "
                            "cost from now on."));
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec StartStdCostCommand() {
  return {"start-std-cost",
          "[--dry-run]",
          N_("enable standard costing, or tell why the inventory data do not allow it "
             "(StartStdCost)"),
          RunStartStdCost,
          N_("Checks the inventory data first. With the inventory initialisation closed\n"
             "(\"IC\" \"ICClosed\" = 1): every item must be planned-price costed, estimate\n"
             "reversal vouchers must be off, and no voucher may exist in the current period;\n"
             "otherwise no opening balance and no stock bill may exist. Then it marks the\n"
             "items planned-price costed with their plan price as standard cost, renames\n"
             "costing method 81, sets \"StdCost\" \"StdCostStrategy\" to 0, retires the\n"
             "auxiliary cost centres and runs p_scm_StandardCost.\n\n"
             "Exit 0 when enabled; 3 when refused, with the refusal message in the\n"
             "context's language (nothing is written); 1 on a raised error.\n"
             "--json: {\"enabled\": B, \"message\": \"...\", \"dryRun\": B, \"committed\": B,\n"
             "\"changes\": [...]}.\n"),
          /*writes=*/true};
}

}  // namespace stdcost
