/*
 * Turns the KEY=VALUE words of the command line into an operation's parameter Dictionary and
 * checks them before the operation runs. ParaFromArguments splits each word at its first "=" and
 * types the value through ParaValueFromText. CheckParaKeys then looks up every entry in the
 * command's KnownKey table and tests its value by kind, reading numbers through WholeOf.
 * SetDefault adds a key only where the user gave none, so defaults never overwrite given values.
 */
#include "tools/stdcost/key_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/com/object.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/words.h"

namespace stdcost {

rt::Variant ParaValueFromText(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  // A Long needs plain digits without a leading zero: "-5" and "0" qualify, while "0012" and "-0"
  // stay text.
  bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
               (digits.size() == 1 || digits[0] != '0') && text != "-0";
  if (whole) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an out-of-range error past 32 bits, so "3000000000" falls through and
    // stays text.
    if (ec == std::errc() && end == text.data() + text.size()) return rt::Variant(value);
  }
  return rt::Variant(text);
}

std::shared_ptr<rt::lumo::Dictionary> ParaFromArguments(const std::vector<std::string>& args) {
  auto para = std::make_shared<rt::lumo::Dictionary>();
  for (const std::string& arg : args) {
    // Only the first "=" splits, so "Note=a=b" gives the key Note the value "a=b".
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      throw UsageError("'" + arg + "' is not KEY=VALUE");
    }
    std::string key = arg.substr(0, eq);
    if (key.empty()) throw UsageError("'" + arg + "' has no key before '='");
    // A repeated key is refused rather than letting the later value replace the earlier one.
    if (para->Lookup(key)) throw UsageError("the key " + key + " is given twice");
    para->SetValue(key, ParaValueFromText(arg.substr(eq + 1)));
  }
  return para;
}

namespace {

// A whole number as the operations read one: a Long, or digits with an optional
// "-" and blanks around them (so "0012" is 12).
std::optional<int64_t> WholeOf(const rt::Variant& value) {
  if (value.Type() == rt::VarType::kLong) return value.ToLong();
  if (!value.IsString()) return std::nullopt;
  // Only spaces are trimmed, so " 0012 " reads as 12 while a tab leaves the text unreadable as a
  // number.
  std::string_view text = std::get<std::string>(value.Raw());
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Text that is empty after trimming, or that has anything after the digits, such as "12a", is
  // not a whole number.
  if (text.empty() || text.front() == '+' || ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return n;
}

}  // namespace

std::string ClosestKey(const std::string& key, const std::vector<KnownKey>& known) {
  std::vector<std::string> names;
  for (const KnownKey& k : known) names.emplace_back(k.name);
  return ClosestWord(key, names);
}

void CheckParaKeys(const rt::lumo::Dictionary& para, const std::vector<KnownKey>& known,
                   const std::string& command) {
  for (const auto& [key, value] : para.Items()) {
    const KnownKey* found = nullptr;
    for (const KnownKey& k : known) {
      // The loop never breaks, so if two known names match, the last one wins.
      if (rt::SameText(key, k.name)) found = &k;
    }
    if (found == nullptr) {
      std::string closest = ClosestKey(key, known);
      std::string names;
      for (const KnownKey& k : known) names += std::string(names.empty() ? "" : ", ") + k.name;
      throw UsageError(TrFormat("{} has no key {}", command, key) +
                       (closest.empty() ? "" : TrFormat(" (did you mean {}?)", closest)) +
                       TrFormat("; its keys are {}", names));
    }
    const std::optional<int64_t> whole = WholeOf(value);
    auto refuse = [&](const std::string& what) {
      throw UsageError(TrFormat("{} must be {}, not '{}'", found->name, what,
                                (value.IsString() ? value.ToString() : std::to_string(*whole))));
    };
    switch (found->kind) {
      case KeyKind::kText:
        break;
      case KeyKind::kWholeNumber:
        if (!whole) refuse(Tr("a whole number"));
        break;
      case KeyKind::kFlag:
        if (!whole || (*whole != 0 && *whole != 1)) refuse(Tr("0 or 1"));
        break;
      case KeyKind::kPeriod:
        if (!whole || *whole < 1) refuse(Tr("a period from 1"));
        break;
      case KeyKind::kYear:
        // 1752 and 10000 are both refused.
        if (!whole || *whole < 1753 || *whole > 9999) refuse(Tr("a year from 1753 to 9999"));
        break;
      case KeyKind::kDate:
        // A date must stay text, so an all-digit value that became a Long, such as 20240101, is
        // refused here.
        if (!value.IsString() || !rt::ParseDate(value.ToString())) {
          refuse(Tr("a day written YYYY-MM-DD"));
        }
        break;
    }
  }
}

bool SetDefault(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value) {
  if (para.Lookup(key)) return false;
  para.SetValue(key, std::move(value));
  return true;
}

}  // namespace stdcost
