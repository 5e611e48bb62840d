#include "tools/stdcost/para_defaults.h"

#include <algorithm>

#include "R7MStdCostDefaults.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/sql_trace.h"

namespace stdcost {

// The defaults are the library's (R7MStdCostDefaults.h); a value the user gave that
// they cannot use is a usage error of the command line.
void FillMakeRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                             std::vector<std::string>* defaulted) {
  TraceLabel label("stdcost: defaults");
  try {
    r7m::FillMakeRequestDefaults(dsn, para, defaulted);
  } catch (const r7m::ParaValueError& e) {
    throw UsageError(e.Description());
  }
}

void FillApplyRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                              std::vector<std::string>* defaulted) {
  TraceLabel label("stdcost: defaults");
  try {
    r7m::FillApplyRequestDefaults(dsn, para, defaulted);
  } catch (const r7m::ParaValueError& e) {
    throw UsageError(e.Description());
  }
}

std::string DescribePara(const rt::lumo::Dictionary& para,
                         const std::vector<std::string>& defaulted) {
  std::string text;
  for (const auto& [key, value] : para.Items()) {
    if (!text.empty()) text += ' ';
    text += key + "=" + DisplayText(value);
    if (std::find(defaulted.begin(), defaulted.end(), key) != defaulted.end()) text += '*';
  }
  return text;
}

}  // namespace stdcost
