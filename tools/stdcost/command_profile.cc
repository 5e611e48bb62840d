// stdcost profile CATEGORY KEY: GetSystemProfile, one system profile value.
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// The two positional words go to GetSystemProfile exactly as typed; the value is printed as plain
// text, or with its category and key under --json.
int RunProfile(CommandContext& context, const std::vector<std::string>& args) {
  RejectUnknownOptions(args, "profile");
  if (args.size() != 2) throw UsageError(Tr("profile needs CATEGORY KEY"));
  std::string dsn = context.RequireReadDsn();
  TraceLabel label("GetSystemProfile");
  r7m::CMStdCostPublic service;
  // Whatever the component answers, including an empty text for a missing entry, is printed as is;
  // no error is raised here.
  rt::Variant value = service.GetSystemProfile(dsn, args[0], args[1]);
  if (context.options.json) {
    nlohmann::ordered_json doc = {
        {"category", args[0]}, {"key", args[1]}, {"value", VariantJson(value)}};
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
  } else {
    std::fprintf(context.out, "%s\n", DisplayText(value).c_str());
  }
  return 0;
}

}  // namespace

CommandSpec ProfileCommand() {
  return {"profile", "CATEGORY KEY", N_("print one system profile value (GetSystemProfile)"),
          RunProfile,
          N_("Asks the suite's profile component for the t_SystemProfile entry of CATEGORY\n"
             "and KEY (letter case ignored). An entry that does not exist gives an empty\n"
             "text, as the component answers. --json: {\"category\": \"...\", \"key\":\n"
             "\"...\", \"value\": VALUE}.\n\n"
             "Example: stdcost --db acct.db profile StdCost CurrentPeriod\n")};
}

}  // namespace stdcost
