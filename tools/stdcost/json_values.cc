#include "tools/stdcost/json_values.h"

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

void Write(std::string& out, const rt::Variant& value, int depth);

void WriteObject(std::string& out, const rt::ObjectPtr& object, int depth) {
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
        out += JsonString(key);
        out += ": ";
        Write(out, item, depth + 1);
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
        Write(out, item, depth + 1);
      }
      out += "]";
      return;
    }
  }
  out += "{\"$object\": " + JsonString(object->ClassName()) + "}";
}

void Write(std::string& out, const rt::Variant& value, int depth) {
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
      out += JsonString(value.ToString());
      return;
    case rt::VarType::kObject:
      WriteObject(out, value.ToObject(), depth);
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
        if (depth < kMaxDepth) Write(out, item, depth + 1);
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
  std::string out = "{\"result\": ";
  Write(out, result, 0);
  out += ", \"byref\": [";
  for (size_t i = 0; i < byref.size(); ++i) {
    if (i > 0) out += ", ";
    Write(out, byref[i], 0);
  }
  out += "]}";
  return out;
}

std::string ErrorToJson(const rt::ComError& error) {
  return "{\"error\": {\"number\": " + std::to_string(error.Number()) +
         ", \"source\": " + JsonString(error.Source()) +
         ", \"description\": " + JsonString(error.Description()) +
         ", \"helpFile\": " + JsonString(error.HelpFile()) +
         ", \"helpContext\": " + std::to_string(error.HelpContext()) + "}}";
}

}  // namespace stdcost
