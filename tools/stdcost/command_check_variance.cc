// stdcost check-variance: CheckIsEoPCostVarClosing, whether the end-of-period cost
// variance settlement of the current period has been made.
#include <vector>

#include "src/period/c_periodic.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

int RunCheckVariance(CommandContext& context, const std::vector<std::string>& args) {
  RejectUnknownOptions(args, "check-variance");
  if (!args.empty()) throw UsageError(Tr("check-variance takes no arguments"));
  // Asks only for a connection to read from, since this command writes nothing.
  std::string dsn = context.RequireReadDsn();
  bool settled = false;
  {
    // The label is confined to this block, so it ends before the period read below takes its own
    // label.
    TraceLabel label("CheckIsEoPCostVarClosing");
    r7m::CPeriodic periodic;
    settled = periodic.CheckIsEoPCostVarClosing(dsn);
  }
  // The check itself has read the period successfully, so this read does too.
  TraceLabel label("stdcost: current period");
  // Read after the check so the JSON and the text can name the period that was checked, for
  // example "2011.09".
  Period period = CurrentStdCostPeriod(dsn);
  if (context.options.json) {
    nlohmann::ordered_json doc = {{"settled", settled}, {"period", period.Text()}};
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  // The exit status is 0 whether or not the settlement exists, so a script must read the output to
  // learn the answer.
  std::fprintf(context.out,
               settled ? Tr("The cost-variance settlement of period %s has been made.\n")
                       : Tr("The cost-variance settlement of period %s has not been made yet.\n"),
               period.Text().c_str());
  return 0;
}

}  // namespace

CommandSpec CheckVarianceCommand() {
  return {"check-variance", "",
          N_("tell whether the cost-variance settlement of the current period exists "
             "(CheckIsEoPCostVarClosing)"),
          RunCheckVariance,
          N_("Looks for rows of the current standard-cost period in StdCost_VarSettleMat\n"
             "(\"StdCost\" \"StdCostStrategy\" 0) or StdCost_VarSettleICMO (any other\n"
             "strategy). Writes nothing. Exit 0 either way.\n"
             "--json: {\"settled\": B, \"period\": \"2011.09\"}.\n")};
}

}  // namespace stdcost
