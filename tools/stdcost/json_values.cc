#include "tools/stdcost/json_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include "runtime/com/object.h"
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

// What the conversion does to every text it puts in: nothing, or mask the passwords.
using TextFilter = std::string (*)(std::string_view);
std::string AsIs(std::string_view text) { return std::string(text); }

// Numbers written with given digits travel through the JSON library as a string with
// this prefix: a control character and a key of this run, which no text of the data
// can hold by chance. DumpJson writes them back as bare numbers.
const std::string& NumberPrefix() {
  static const std::string prefix = [] {
    std::random_device random;
    char key[32];
    std::snprintf(key, sizeof key, "\x01#%08x%08x#", random(), random());
    return std::string(key);
  }();
  return prefix;
}

Json ToJson(const rt::Variant& value, int depth, TextFilter filter);

Json ObjectJson(const rt::ObjectPtr& object, int depth, TextFilter filter) {
  if (!object) return nullptr;
  if (depth < kMaxDepth) {
    if (auto dictionary = std::dynamic_pointer_cast<rt::lumo::Dictionary>(object)) {
      Json out = Json::object();
      for (const auto& [key, item] : dictionary->Items()) {
        out[filter(key)] = ToJson(item, depth + 1, filter);
      }
      return out;
    }
    if (auto vector = std::dynamic_pointer_cast<rt::lumo::Vector>(object)) {
      Json out = Json::array();
      for (const rt::Variant& item : vector->Items()) out.push_back(ToJson(item, depth + 1, filter));
      return out;
    }
  }
  return Json{{"$object", object->ClassName()}};
}

Json ToJson(const rt::Variant& value, int depth, TextFilter filter) {
  switch (value.Type()) {
    case rt::VarType::kEmpty:
    case rt::VarType::kNull:
      return nullptr;
    case rt::VarType::kBoolean:
      return value.ToBool();
    case rt::VarType::kInteger:
    case rt::VarType::kLong:
    case rt::VarType::kByte:
      return value.ToInt64();
    case rt::VarType::kDouble: {
      // As the runtime writes a Double (15 significant digits): 0.1 + 0.2 is 0.3.
      double d = value.ToDouble();
      if (!std::isfinite(d)) return rt::DoubleToText(d);
      return NumberJson(rt::DoubleToText(d));
    }
    case rt::VarType::kCurrency:
    case rt::VarType::kDecimal:
      return NumberJson(value.ToString());
    case rt::VarType::kDate: {
      int y, mo, d, h, mi, s;
      rt::SplitDate(value.ToDateSerial(), &y, &mo, &d, &h, &mi, &s);
      char buf[32];
      if (h == 0 && mi == 0 && s == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
      } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
      }
      return Json{{"$date", buf}};
    }
    case rt::VarType::kString:
      return filter(value.ToString());
    case rt::VarType::kObject:
      return ObjectJson(value.ToObject(), depth, filter);
    case rt::VarType::kError:
      if (value.IsMissing()) return Json{{"$missing", true}};
      return Json{{"$error", std::get<rt::ErrorValue>(value.Raw()).code}};
    case rt::VarType::kArray: {
      Json out = Json::array();
      for (const rt::Variant& item : value.Array()) {
        if (depth < kMaxDepth) out.push_back(ToJson(item, depth + 1, filter));
      }
      return out;
    }
    case rt::VarType::kBytes: {
      static const char kHex[] = "0123456789abcdef";
      std::string hex;
      for (uint8_t b : value.Bytes()) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      return Json{{"$bytes", hex}};
    }
  }
  return nullptr;
}

}  // namespace

std::string JsonString(const std::string& text) {
  // Printable ASCII without a quote or a backslash is written as it is, as the JSON
  // library would write it; anything else (escapes, UTF-8 to check) goes through it.
  for (char c : text) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return DumpJson(Json(text));
  }
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

Json NumberJson(std::string text) { return NumberPrefix() + text; }

Json DecimalJson(const rt::Decimal& value) { return NumberJson(value.ToString()); }

Json DecimalJson(const rt::Decimal& value, int scale) {
  return NumberJson(DecimalText(value, scale));
}

std::string DecimalText(const rt::Decimal& value, int scale) {
  const rt::Decimal rounded = value.Round(scale);
  std::string text = rounded.ToString();  // without trailing zeros
  const size_t point = text.find('.');
  const size_t places = point == std::string::npos ? 0 : text.size() - point - 1;
  if (scale > 0) {
    if (point == std::string::npos) text += '.';
    text.append(static_cast<size_t>(scale) - places, '0');
  }
  return text;
}

Json VariantJson(const rt::Variant& value) { return ToJson(value, 0, AsIs); }

std::string DumpJson(const Json& doc) {
  const std::string compact = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The library writes the control character of the prefix as \u0001.
  const std::string marker = "\"\\u0001" + NumberPrefix().substr(1);
  std::string out;
  out.reserve(compact.size() + compact.size() / 8);
  bool in_string = false;
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (in_string) {
      out += c;
      if (c == '\\') {
        out += compact[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      if (compact.compare(i, marker.size(), marker) == 0) {
        // A number with its own digits: written bare, without the quotes.
        const size_t end = compact.find('"', i + marker.size());
        out.append(compact, i + marker.size(), end - i - marker.size());
        i = end;
        continue;
      }
      in_string = true;
      out += c;
    } else if (c == ',' || c == ':') {
      out += c;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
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

std::string VariantToJson(const rt::Variant& value) { return DumpJson(VariantJson(value)); }

Json CallResultJson(const rt::Variant& result, std::span<const rt::Variant> byref) {
  // The context string goes in by reference and comes back: its password stays hidden.
  Json doc = Json::object();
  doc["result"] = ToJson(result, 0, WithoutPasswords);
  Json values = Json::array();
  for (const rt::Variant& value : byref) values.push_back(ToJson(value, 0, WithoutPasswords));
  doc["byref"] = std::move(values);
  return doc;
}

std::string CallResultToJson(const rt::Variant& result, std::span<const rt::Variant> byref) {
  return DumpJson(CallResultJson(result, byref));
}

namespace {

bool IsKeyBoundary(char c) { return c == ';' || c == '{' || c == ' ' || c == '\t' || c == '"'; }

// The length of a secret key ("Password" or "PWD", any letter case) at `at`, 0 when
// none starts there.
size_t SecretKeyAt(std::string_view text, size_t at) {
  if (at > 0 && !IsKeyBoundary(text[at - 1])) return 0;
  for (std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
    if (text.size() - at < key.size()) continue;
    if (rt::SameText(text.substr(at, key.size()), key)) return key.size();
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
  Json inner = Json::object();
  inner["number"] = error.Number();
  inner["source"] = WithoutPasswords(error.Source());
  inner["description"] = WithoutPasswords(error.Description());
  inner["helpFile"] = error.HelpFile();
  inner["helpContext"] = error.HelpContext();
  Json doc = Json::object();
  doc["error"] = std::move(inner);
  return DumpJson(doc);
}

}  // namespace stdcost
