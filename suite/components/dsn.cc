/*
 * Parses a context property string into an ordered list of key/value pairs. NextToken cuts text at
 * a delimiter, ReadValue reads a plain or braced value, and the constructor reads a key and then a
 * value until a key comes out empty. Find and Require then search the pairs without regard to
 * letter case.
 */
#include "suite/components/dsn.h"

#include "runtime/com/error.h"
#include "runtime/com/object.h"

namespace suite {
namespace {

// Only spaces are trimmed, not tabs; an all-space string gives an empty view.
std::string_view TrimSpaces(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Splits `rest` at the first `delimiter`: the part before is returned, the part
// after stays in `rest` (empty when the delimiter is absent).
std::string_view NextToken(std::string_view& rest, char delimiter) {
  size_t at = rest.find(delimiter);
  std::string_view token = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return token;
}

std::string_view ReadValue(std::string_view& rest) {
  rest = TrimSpaces(rest);
  std::string_view value;
  // A braced value runs to the first "}", so "{a;b=c}" yields "a;b=c" and a braced value can never
  // hold "}" itself.
  if (!rest.empty() && rest[0] == '{') {
    rest.remove_prefix(1);
    value = NextToken(rest, '}');
    NextToken(rest, ';');  // whatever follows the brace up to ";" is dropped
  } else {
    value = NextToken(rest, ';');
  }
  return TrimSpaces(value);
}

}  // namespace

Dsn::Dsn(std::string_view text) {
  std::string_view rest = text;
  for (;;) {
    std::string_view key = TrimSpaces(NextToken(rest, '='));
    std::string_view value = ReadValue(rest);
    // A trailing ";", an empty string or a pair such as "=x" gives an empty key and ends parsing;
    // anything after it is ignored.
    if (key.empty()) break;
    for (const auto& pair : pairs_) {
      if (!rt::SameText(pair.first, key)) continue;
      throw rt::ComError(
          rt::kErrDuplicateKey, "Dsn",
          "The context property string gives the key \"" + std::string(key) + "\" twice");
    }
    pairs_.emplace_back(key, value);
  }
}

std::optional<std::string> Dsn::Find(std::string_view key) const {
  for (const auto& [k, v] : pairs_)
    if (rt::SameText(k, key)) return v;
  return std::nullopt;
}

std::string Dsn::Require(std::string_view key, const std::string& source) const {
  std::optional<std::string> value = Find(key);
  // An empty value counts as absent, so "ConnectString=;" raises here just as a missing key does.
  if (!value || value->empty()) {
    throw rt::ComError(rt::kErrInvalidProcCall, source,
                       "The context property string has no \"" + std::string(key) + "\" value");
  }
  return *value;
}

}  // namespace suite
