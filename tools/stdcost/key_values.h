// KEY=VALUE arguments of make-request and apply-request, which become the entries of
// the operation's parameter Dictionary (dctPara).
//
// A value of decimal digits (with an optional "-") that fits a Long and has no
// leading zero becomes a Long; everything else stays text, so "BillNo=0012" keeps
// its zeros, a date stays the text the operation checks as a date, and a fraction
// such as "Closed=0.5" reaches the operation as the text it was given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/lumo/lumo.h"

namespace stdcost {

// The Variant a KEY=VALUE value becomes (rules above).
rt::Variant ParaValueFromText(const std::string& text);

// The Dictionary of `args`, in the order given. Raises UsageError for an argument
// without "=", an empty key, or a key given twice (letter case ignored, as the
// Dictionary compares keys).
std::shared_ptr<rt::lumo::Dictionary> ParaFromArguments(const std::vector<std::string>& args);

// Sets `key` to `value` when `para` does not hold it; true when it was set.
bool SetDefault(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value);

}  // namespace stdcost
