// Variants to and from JSON, as the program's `call` command and --json output use
// them.
//
// In (one command-line argument each):
//   null -> Null; true/false -> Boolean; a whole number -> Long, or Double beyond
//   32 bits; any other number -> Double; a string -> String; an array -> a Lumo
//   Vector; an object -> a Lumo Dictionary (keys in the order written), except the
//   markers {"$date":"YYYY-MM-DD"} or {"$date":"YYYY-MM-DDTHH:MM:SS"} -> Date,
//   {"$empty":true} -> Empty, {"$nothing":true} -> an object reference not set,
//   {"$missing":true} -> an omitted optional argument. The bare word @dsn stands for
//   the context property string of --dsn/--db ("" when neither was given).
// Out:
//   Empty, Null and a reference not set -> null; Boolean -> true/false; numbers ->
//   JSON numbers, Decimal and Currency with their exact digits; String -> string;
//   Date -> {"$date": ...} as above; Vector and arrays -> arrays; Dictionary ->
//   object; an omitted argument -> {"$missing": true}; another error value ->
//   {"$error": N}; bytes -> {"$bytes": "hex"}; any other object ->
//   {"$object": "ClassName"}.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"

namespace stdcost {

// One argument of `call`. Raises UsageError for text that is not JSON or a marker
// with a bad value.
rt::Variant ArgumentFromText(const std::string& text, const std::optional<std::string>& dsn);

// A parsed JSON value as a Variant (rules above). Raises UsageError for a bad marker.
rt::Variant VariantFromJson(const nlohmann::ordered_json& value);

// The JSON text of a Variant (rules above), on one line.
std::string VariantToJson(const rt::Variant& value);

// {"result": VALUE, "byref": [VALUE...]}, every text of them WithoutPasswords.
std::string CallResultToJson(const rt::Variant& result, std::span<const rt::Variant> byref);

// {"error": {"number": N, "source": "...", "description": "...", "helpFile": "...",
// "helpContext": N}}, source and description WithoutPasswords.
std::string ErrorToJson(const rt::ComError& error);

// `text` with the value of every "Password=" and "PWD=" (any letter case, plain, braced
// or quoted, at any depth of a context string) shown as "***".
std::string WithoutPasswords(std::string_view text);

// A JSON string literal of `text` (invalid UTF-8 replaced).
std::string JsonString(const std::string& text);

}  // namespace stdcost
