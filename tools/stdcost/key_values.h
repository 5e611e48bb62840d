// KEY=VALUE arguments of make-request and apply-request, which become the entries of
// the operation's parameter Dictionary (dctPara).
//
// A value of decimal digits (with an optional "-") that fits a Long and has no
// leading zero becomes a Long; everything else stays text, so "BillNo=0012" keeps
// its zeros and a date stays the text the operation checks as a date. Which keys a
// command knows, and what each may hold, CheckParaKeys checks before anything runs.
#pragma once

#include <cstdint>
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

// What a key of an operation's dctPara may hold, checked before the operation runs.
enum class KeyKind {
  kText,         // any text
  kWholeNumber,  // a Long
  kFlag,         // 0 or 1
  kPeriod,       // a Long from 1 (the account set's period count is checked later)
  kYear,         // a Long from 1753 to 9999, the years a datetime holds
  kDate,         // YYYY-MM-DD, a day of the calendar
};

struct KnownKey {
  const char* name;
  KeyKind kind;
};

// The known key nearest to `key` by edit distance (letter case ignored), when one is
// near enough to be a slip of the keyboard; empty otherwise.
std::string ClosestKey(const std::string& key, const std::vector<KnownKey>& known);

// Raises UsageError for a key of `para` that `command` does not know (naming the
// closest known key) or a value its kind does not allow. Letter case of keys is
// ignored, as the Dictionary compares them.
void CheckParaKeys(const rt::lumo::Dictionary& para, const std::vector<KnownKey>& known,
                   const std::string& command);

// Sets `key` to `value` when `para` does not hold it; true when it was set.
bool SetDefault(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value);

}  // namespace stdcost
