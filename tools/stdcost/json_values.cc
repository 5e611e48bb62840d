#include "tools/stdcost/json_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "runtime/lumo/lumo.h"
#include "tools/stdcost/cli_args.h"

namespace stdcost {
namespace {

using Json = nlohmann::ordered_json;

// Deeper than any value a component hands back; guards against a dictionary that
// holds itself.
constexpr int kMaxDepth = 64;

bool IsMarker(const Json& value, const char* key) {
  return value.is_object() && value.size() == 1 && value.contains(key);
}

void RequireTrue(const Json& value, const char* key) {
  const Json& flag = value.at(key);
  if (!flag.is_boolean() || !flag.get<bool>()) {
    throw UsageError(std::string("{\"") + key + "\": ...} takes true");
  }
}

rt::Variant DateFromJson(const Json& value) {
  const Json& text = value.at("$date");
  if (!text.is_string()) throw UsageError("{\"$date\": ...} takes a text YYYY-MM-DD[THH:MM:SS]");
  std::string s = text.get<std::string>();
  int y, mo, d, h = 0, mi = 0, se = 0, used = 0;
  bool ok = false;
  if (s.size() == 10) {
    ok = std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 && used == 10;
  } else if (s.size() == 19 && s[10] == 'T') {
    ok = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &used) ==
             6 &&
         used == 19;
  }
  std::optional<double> serial;
  if (ok) {
    std::string normal = s;
    if (normal.size() == 19) normal[10] = ' ';
    serial = rt::ParseDate(normal);
  }
  if (!serial) throw UsageError("not a date: \"" + s + "\" (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
  return rt::Variant::Date(*serial);
}

// What Write does to every text it prints: nothing, or mask the passwords in it.
using TextFilter = std::string (*)(std::string_view);
std::string AsIs(std::string_view text) { return std::string(text); }

void Write(std::string& out, const rt::Variant& value, int depth, TextFilter filter = AsIs);

void WriteObject(std::string& out, const rt::ObjectPtr& object, int depth, TextFilter filter) {
  if (!object) {
    out += "null";
    return;
  }
  if (depth < kMaxDepth) {
    if (auto dictionary = std::dynamic_pointer_cast<rt::lumo::Dictionary>(object)) {
      out += "{";
      bool first = true;
      for (const auto& [key, item] : dictionary->Items()) {
        if (!first) out += ", ";
        first = false;
        out += JsonString(filter(key));
        out += ": ";
        Write(out, item, depth + 1, filter);
      }
      out += "}";
      return;
    }
    if (auto vector = std::dynamic_pointer_cast<rt::lumo::Vector>(object)) {
      out += "[";
      bool first = true;
      for (const rt::Variant& item : vector->Items()) {
        if (!first) out += ", ";
        first = false;
        Write(out, item, depth + 1, filter);
      }
      out += "]";
      return;
    }
  }
  out += "{\"$object\": " + JsonString(object->ClassName()) + "}";
}

void Write(std::string& out, const rt::Variant& value, int depth, TextFilter filter) {
  switch (value.Type()) {
    case rt::VarType::kEmpty:
    case rt::VarType::kNull:
      out += "null";
      return;
    case rt::VarType::kBoolean:
      out += value.ToBool() ? "true" : "false";
      return;
    case rt::VarType::kInteger:
    case rt::VarType::kLong:
    case rt::VarType::kByte:
      out += (std::to_string(value.ToInt64()));
      return;
    case rt::VarType::kDouble: {
      double d = value.ToDouble();
      if (!std::isfinite(d)) {
        out += JsonString(rt::DoubleToText(d));
      } else {
        out += (rt::DoubleToText(d));
      }
      return;
    }
    case rt::VarType::kCurrency:
    case rt::VarType::kDecimal:
      out += (value.ToString());
      return;
    case rt::VarType::kDate: {
      int y, mo, d, h, mi, s;
      rt::SplitDate(value.ToDateSerial(), &y, &mo, &d, &h, &mi, &s);
      char buf[32];
      if (h == 0 && mi == 0 && s == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
      } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
      }
      out += "{\"$date\": " + JsonString(buf) + "}";
      return;
    }
    case rt::VarType::kString:
      out += JsonString(filter(value.ToString()));
      return;
    case rt::VarType::kObject:
      WriteObject(out, value.ToObject(), depth, filter);
      return;
    case rt::VarType::kError:
      if (value.IsMissing()) {
        out += "{\"$missing\": true}";
      } else {
        out += "{\"$error\": " + std::to_string(std::get<rt::ErrorValue>(value.Raw()).code) + "}";
      }
      return;
    case rt::VarType::kArray: {
      out += "[";
      bool first = true;
      for (const rt::Variant& item : value.Array()) {
        if (!first) out += ", ";
        first = false;
        if (depth < kMaxDepth) Write(out, item, depth + 1, filter);
      }
      out += "]";
      return;
    }
    case rt::VarType::kBytes: {
      static const char kHex[] = "0123456789abcdef";
      std::string hex;
      for (uint8_t b : value.Bytes()) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      out += "{\"$bytes\": \"" + hex + "\"}";
      return;
    }
  }
  out += "null";
}

}  // namespace

std::string JsonString(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// A value nested deeper than the program prints (kMaxDepth) is refused before it is
// converted: the conversion recurses, and a command line of nothing but "[" would
// otherwise exhaust the stack.
rt::Variant VariantFromJsonAt(const Json& value, int depth);

rt::Variant NestedFromJson(const Json& value, int depth) {
  if (depth >= kMaxDepth) {
    throw UsageError("argument nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  return VariantFromJsonAt(value, depth + 1);
}

}  // namespace

rt::Variant VariantFromJson(const Json& value) { return VariantFromJsonAt(value, 0); }

namespace {

rt::Variant VariantFromJsonAt(const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::null:
      return rt::Variant::Null();
    case Json::value_t::boolean:
      return rt::Variant(value.get<bool>());
    case Json::value_t::number_integer:
      return rt::Variant::FromInt64(value.get<int64_t>());
    case Json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT32_MAX)) return rt::Variant(static_cast<int32_t>(u));
      return rt::Variant(static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return rt::Variant(value.get<double>());
    case Json::value_t::string:
      return rt::Variant(value.get<std::string>());
    case Json::value_t::array: {
      auto vector = std::make_shared<rt::lumo::Vector>();
      for (const Json& item : value) vector->Add(NestedFromJson(item, depth));
      return rt::Variant(rt::ObjectPtr(vector));
    }
    case Json::value_t::object: {
      if (IsMarker(value, "$date")) return DateFromJson(value);
      if (IsMarker(value, "$empty")) {
        RequireTrue(value, "$empty");
        return rt::Variant();
      }
      if (IsMarker(value, "$nothing")) {
        RequireTrue(value, "$nothing");
        return rt::Variant::Nothing();
      }
      if (IsMarker(value, "$missing")) {
        RequireTrue(value, "$missing");
        return rt::Variant::Missing();
      }
      auto dictionary = std::make_shared<rt::lumo::Dictionary>();
      for (const auto& [key, item] : value.items())
        dictionary->SetValue(key, NestedFromJson(item, depth));
      return rt::Variant(rt::ObjectPtr(dictionary));
    }
    default:
      throw UsageError("unsupported JSON value");
  }
}

}  // namespace

rt::Variant ArgumentFromText(const std::string& text, const std::optional<std::string>& dsn) {
  // Without --dsn/--db the context is empty: operations that ignore it can still be
  // called, and the others report the missing key as they would for any caller.
  if (text == "@dsn") return rt::Variant(dsn.value_or(""));
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::exception&) {  // not JSON, or a number beyond a double
    throw UsageError("argument is not JSON: " + text +
                     " (write text as \"...\", e.g. '\"abc\"', and the context as @dsn)");
  }
  return VariantFromJson(parsed);
}

std::string VariantToJson(const rt::Variant& value) {
  std::string out;
  Write(out, value, 0);
  return out;
}

std::string CallResultToJson(const rt::Variant& result, std::span<const rt::Variant> byref) {
  // The context string goes in by reference and comes back: its password stays hidden.
  std::string out = "{\"result\": ";
  Write(out, result, 0, WithoutPasswords);
  out += ", \"byref\": [";
  for (size_t i = 0; i < byref.size(); ++i) {
    if (i > 0) out += ", ";
    Write(out, byref[i], 0, WithoutPasswords);
  }
  out += "]}";
  return out;
}

namespace {

bool IsKeyBoundary(char c) { return c == ';' || c == '{' || c == ' ' || c == '\t' || c == '"'; }

// The length of a secret key ("Password" or "PWD", any letter case) at `at`, 0 when
// none starts there.
size_t SecretKeyAt(std::string_view text, size_t at) {
  if (at > 0 && !IsKeyBoundary(text[at - 1])) return 0;
  for (std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
    if (text.size() - at < key.size()) continue;
    bool same = true;
    for (size_t k = 0; k < key.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(text[at + k])) == key[k];
    if (same) return key.size();
  }
  return 0;
}

}  // namespace

std::string WithoutPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  int depth = 0;  // braces open around the current position
  size_t i = 0;
  while (i < n) {
    if (size_t key = SecretKeyAt(text, i)) {
      size_t j = i + key;
      while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < n && text[j] == '=') {
        ++j;
        while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
        out.append(text.substr(i, j - i));
        size_t k = j;
        if (k < n && (text[k] == '{' || text[k] == '"' || text[k] == '\'')) {
          // Braced or quoted: up to the closing character that is not doubled. Inside
          // a context string's braces the first "}" ends it, as the context parser
          // reads it.
          const char close = text[k] == '{' ? '}' : text[k];
          const bool doubles = close != '}' || depth == 0;
          for (++k; k < n; ++k) {
            if (text[k] != close) continue;
            if (doubles && k + 1 < n && text[k + 1] == close) {
              ++k;
              continue;
            }
            ++k;
            break;
          }
        } else {
          // Plain: up to the next ";", or the brace that closes the value around it.
          while (k < n && text[k] != ';' && !(depth > 0 && text[k] == '}')) ++k;
        }
        out += "***";
        i = k;
        continue;
      }
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && depth > 0) --depth;
    out += text[i++];
  }
  return out;
}

std::string ErrorToJson(const rt::ComError& error) {
  return "{\"error\": {\"number\": " + std::to_string(error.Number()) +
         ", \"source\": " + JsonString(WithoutPasswords(error.Source())) +
         ", \"description\": " + JsonString(WithoutPasswords(error.Description())) +
         ", \"helpFile\": " + JsonString(error.HelpFile()) +
         ", \"helpContext\": " + std::to_string(error.HelpContext()) + "}}";
}

}  // namespace stdcost
