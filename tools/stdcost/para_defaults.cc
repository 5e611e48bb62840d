#include "tools/stdcost/para_defaults.h"

#include <algorithm>

#include "R7MStdCostDefaults.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// A key of dctPara that the program reads as a whole number; a value given on the
// command line that is none is a usage error.
int32_t WholeNumberOf(const rt::lumo::Dictionary& para, const char* key) {
  rt::Variant value = para.Value(key);
  try {
    return value.ToLong();
  } catch (const rt::ComError&) {
    throw UsageError(TrFormat("{} must be a whole number, not '{}'", key, DisplayText(value)));
  }
}

}  // namespace

int32_t PeriodCount(const std::string& dsn) {
  TraceLabel label("stdcost: period count");
  rt::Variant value = ProfileValue(dsn, "GL", "PeriodCount");
  try {
    return value.IsEmpty() || (value.IsString() && value.ToString().empty()) ? 0 : value.ToLong();
  } catch (const rt::ComError&) {
    return 0;
  }
}

void CheckPeriodKey(const std::string& dsn, const rt::lumo::Dictionary& para) {
  if (!para.Lookup("CurPeriod")) return;
  const int32_t period = WholeNumberOf(para, "CurPeriod");
  const int32_t count = PeriodCount(dsn);
  if (count > 0 && period > count) {
    throw UsageError(
        TrFormat("CurPeriod must be a period from 1 to {0} (the account set's year "
                 "has {0} periods), not {1}",
                 count, period));
  }
}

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
