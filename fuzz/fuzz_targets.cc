/*
 * Each function copies the fuzz bytes into a string, runs one parser on it, and returns "" when
 * the parser refused the input in an accepted way or every check held; otherwise it returns a
 * message naming the first check that failed. FuzzCParse checks the round trip of the text and its
 * stored pairs. FuzzConnectionString checks key lookup and the masking of Password and PWD.
 * FuzzTsql checks the lexer's tokens before parsing, and FuzzJsonArgument checks that printing and
 * reading back agree. No state is shared: every call builds its own objects.
 */
#include "fuzz/fuzz_targets.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/connection_string.h"
#include "runtime/tsql/lexer.h"
#include "runtime/tsql/parser.h"
#include "src/context/cparse.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/json_values.h"

namespace r7m::fuzz {
namespace {

// Copies the bytes as they are, so embedded NUL and non-UTF-8 bytes reach the parsers unchanged.
std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// True for " a" or "a " but false for "" and "a b": only the two ends count.
bool HasOuterSpace(const std::string& s) {
  return !s.empty() && (s.front() == ' ' || s.back() == ' ');
}

}  // namespace

std::string FuzzCParse(const uint8_t* data, size_t size) {
  const std::string text = Text(data, size);
  CParse parse;
  try {
    if (!parse.ParseString(text)) return "ParseString returned False";
  } catch (const rt::ComError& e) {
    // Error 457 counts as a documented refusal and ends the check with ""; any other number is
    // reported.
    if (e.Number() != 457) return "ParseString raised " + std::to_string(e.Number());
    return "";
  }
  // After a successful parse, the exact text handed in must come back.
  if (parse.PropsString() != text) return "PropsString is not the text parsed";
  std::set<std::string> keys;
  for (const auto& [key, value] : parse.Pairs()) {
    if (key.empty()) return "an empty key was stored";
    if (HasOuterSpace(key) || HasOuterSpace(value)) return "outer spaces kept in " + key;
    // Keys are compared lower-cased, so "Key" and "KEY" both stored count as a duplicate.
    if (!keys.insert(rt::Lower(key)).second) return "key stored twice: " + key;
    try {
      if (parse.GetProperty(key) != value) return "GetProperty differs for " + key;
    } catch (const rt::ComError& e) {
      return "GetProperty raised " + std::to_string(e.Number()) + " for a stored key";
    }
  }
  // The named accessors either answer or raise the documented errors.
  try {
    (void)parse.UserID();
  } catch (const rt::ComError& e) {
    // Only these three numbers are accepted from UserID; the value it returns is not checked.
    if (e.Number() != 5 && e.Number() != 13 && e.Number() != 6)
      return "UserID raised " + std::to_string(e.Number());
  }
  try {
    (void)parse.IsIndustry();
  } catch (const rt::ComError& e) {
    if (e.Number() != 5) return "IsIndustry raised " + std::to_string(e.Number());
  }
  return "";
}

std::string FuzzConnectionString(const uint8_t* data, size_t size) {
  const std::string text = Text(data, size);
  auto options = rt::data::ConnectionString::Parse(text);
  for (const auto& [key, value] : options.Pairs()) {
    if (key.empty()) return "an empty key was stored";
    auto got = options.Get(key);
    if (!got) return "Get misses a stored key: " + key;
  }
  // Every secret that the masked text still carries reads back as the mask.
  const std::string masked = rt::data::RedactConnectionString(text);
  auto after = rt::data::ConnectionString::Parse(masked);
  // For each name, masking must neither add nor remove the key, and a value still present must
  // start with "***".
  for (const char* secret : {"Password", "PWD"}) {
    auto original = options.Get(secret);
    auto shown = after.Get(secret);
    if (original.has_value() != shown.has_value())
      return std::string("masking changed whether ") + secret + " is there";
    // rfind at position 0 only tests whether the value begins with "***".
    if (shown && shown->rfind("***", 0) != 0) return "a secret survived masking: " + *shown;
  }
  return "";
}

std::string FuzzTsql(const uint8_t* data, size_t size) {
  const std::string text = Text(data, size);
  try {
    auto tokens = rt::tsql::Tokenize(text);
    // The kEnd token must come last even for empty input.
    if (tokens.empty() || tokens.back().kind != rt::tsql::TokenKind::kEnd)
      return "the token list does not end with kEnd";
    size_t last = 0;
    for (const auto& t : tokens) {
      // Only each token's offset is compared with the previous token's offset, so tokens may share
      // an offset or overlap.
      if (t.offset > t.end || t.end > text.size() || t.offset < last)
        return "a token lies outside the text or out of order";
      last = t.offset;
    }
    (void)rt::tsql::DescribePosition(text, tokens.back().offset);
  } catch (const rt::ComError& e) {
    // A described lexer refusal ends the check here; ParseBatch runs only on text the lexer
    // accepted.
    if (e.Description().empty()) return "a lexer error without a description";
    return "";
  }
  try {
    auto batch = rt::tsql::ParseBatch(text);
    if (!batch) return "ParseBatch returned nothing";
  } catch (const rt::ComError& e) {
    // A described parser refusal falls through to "".
    if (e.Description().empty()) return "a parser error without a description";
  }
  return "";
}

std::string FuzzJsonArgument(const uint8_t* data, size_t size) {
  const std::string text = Text(data, size);
  // The same context string is passed to both reads, so the round trip compares like with like.
  const std::optional<std::string> dsn = std::string("ConnectString={Provider=SQLite}");
  rt::Variant value;
  try {
    value = stdcost::ArgumentFromText(text, dsn);
  } catch (const stdcost::UsageError&) {
    return "";
  } catch (const rt::ComError&) {
    return "";
  }
  // What the program prints is JSON, and printing what it reads back prints the same.
  const std::string shown = stdcost::VariantToJson(value);
  // accept only validates the text without building a value.
  if (!nlohmann::ordered_json::accept(shown)) return "the output is not JSON: " + shown;
  try {
    const std::string again = stdcost::VariantToJson(stdcost::ArgumentFromText(shown, dsn));
    if (again != shown) return "printing is not stable: " + shown + " then " + again;
  } catch (const std::exception& e) {
    // Any std::exception fails the check here, because output the program printed itself must read
    // back.
    return std::string("the program's own output does not read back: ") + e.what();
  }
  return "";
}

}  // namespace r7m::fuzz
