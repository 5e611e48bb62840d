#include "tools/stdcost/key_values.h"

#include <charconv>
#include <cstdint>

#include "tools/stdcost/cli_args.h"

namespace stdcost {

rt::Variant ParaValueFromText(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
               (digits.size() == 1 || digits[0] != '0') && text != "-0";
  if (whole) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return rt::Variant(value);
  }
  return rt::Variant(text);
}

std::shared_ptr<rt::lumo::Dictionary> ParaFromArguments(const std::vector<std::string>& args) {
  auto para = std::make_shared<rt::lumo::Dictionary>();
  for (const std::string& arg : args) {
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      throw UsageError("'" + arg + "' is not KEY=VALUE");
    }
    std::string key = arg.substr(0, eq);
    if (key.empty()) throw UsageError("'" + arg + "' has no key before '='");
    if (para->Lookup(key)) throw UsageError("the key " + key + " is given twice");
    para->SetValue(key, ParaValueFromText(arg.substr(eq + 1)));
  }
  return para;
}

bool SetDefault(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value) {
  if (para.Lookup(key)) return false;
  para.SetValue(key, std::move(value));
  return true;
}

}  // namespace stdcost
