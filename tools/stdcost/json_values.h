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

// The program's JSON output is built with the JSON library and written by DumpJson.
// A number whose digits must stay as they are (a decimal at its scale, never through
// a binary double) goes in as NumberJson; `text` must be a JSON number.
nlohmann::ordered_json NumberJson(std::string text);
// A decimal with every significant digit ("1.25").
nlohmann::ordered_json DecimalJson(const rt::Decimal& value);
// A decimal at `scale` places, rounded half away from zero (99814.23 at 10 places is
// 99814.2300000000), as a column of that scale holds it.
nlohmann::ordered_json DecimalJson(const rt::Decimal& value, int scale);
// The digits DecimalJson(value, scale) writes, for JSON written by hand.
std::string DecimalText(const rt::Decimal& value, int scale);
// The JSON of a Variant (rules above).
nlohmann::ordered_json VariantJson(const rt::Variant& value);
// {"result": VALUE, "byref": [VALUE...]} as CallResultToJson writes it.
nlohmann::ordered_json CallResultJson(const rt::Variant& result,
                                      std::span<const rt::Variant> byref);
// `doc` on one line, with ", " and ": " between items (invalid UTF-8 replaced) and
// the numbers of NumberJson bare with their digits.
std::string DumpJson(const nlohmann::ordered_json& doc);

}  // namespace stdcost
