/*
 * Turns each dctPara value into the single SQL text form its ParaKind allows, or raises
 * kErrBadParaValue through Refuse, naming the key and showing the value. ParaSqlText picks the
 * converter by kind, and the converters share IsDigits, TrimBlanks and WholeNumber. CheckedPara
 * runs ParaSqlText over its specs once and stores the texts under lower-case keys, so Sql hands
 * them out later without checking again. EqualsNumber only compares a value with a number and
 * splices nothing.
 */
#include "src/stdcost/dct_para_checks.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "runtime/com/object.h"

namespace r7m::stdcost {
namespace {

// Long texts are cut in messages: the point is to let the caller recognise the value.
std::string Shown(const rt::Variant& value) {
  switch (value.Type()) {
    case rt::VarType::kEmpty:
      return "Empty";
    case rt::VarType::kNull:
      return "Null";
    case rt::VarType::kObject:
      return "an object";
    case rt::VarType::kArray:
    case rt::VarType::kBytes:
      return "an array";
    default:
      break;
  }
  std::string text = value.ToString();
  // Cuts at 60 characters: a 75-character text shows its first 57 characters and "...", 60 in all,
  // inside quotes.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return "\"" + text + "\"";
}

[[noreturn]] void Refuse(const rt::Variant& value, std::string_view key, const char* wanted,
                         const std::string& source) {
  throw rt::ComError(
      kErrBadParaValue, source,
      "dctPara \"" + std::string(key) + "\" must be " + wanted + ", not " + Shown(value));
}

bool IsDigits(std::string_view text) {
  // Empty is not digits, which makes a lone "-" and an empty list item fail. Only ASCII 0 to 9
  // count; a sign or a point does not.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "-12" -> -12; nullopt for anything else, and for more than 18 digits (the value
// could not be a key of the suite's tables anyway).
std::optional<int64_t> WholeNumberFromText(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // A limit of 18 digits keeps n below 10^18, inside int64_t, so the loop cannot overflow. "-"
  // alone leaves no digits and is refused, and "-0" gives 0.
  if (!IsDigits(text) || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return negative ? -n : n;
}

std::optional<int64_t> WholeNumber(const rt::Variant& value) {
  switch (value.Type()) {
    case rt::VarType::kInteger:
    case rt::VarType::kLong:
    case rt::VarType::kByte:
      return value.ToInt64();
    case rt::VarType::kDouble: {
      double d = value.ToDouble();
      // 9e15 is below 2^53, where every whole double is exact and the cast fits: 3.0 gives 3,
      // while 3.5 and 1e16 give nullopt.
      if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return std::nullopt;
      return static_cast<int64_t>(d);
    }
    case rt::VarType::kDecimal:
    case rt::VarType::kCurrency: {
      rt::Decimal dec = value.ToDecimal();
      // A value equal to its truncation is whole. Its text then passes the same 18-digit limit as
      // a text value.
      if (!(dec.Truncate(0) == dec)) return std::nullopt;
      return WholeNumberFromText(dec.Truncate(0).ToString());
    }
    case rt::VarType::kString:
      return WholeNumberFromText(TrimBlanks(std::get<std::string>(value.Raw())));
    default:
      return std::nullopt;  // Empty, Null, Boolean, Date, objects, arrays
  }
}

std::string WholeNumberSql(const rt::Variant& value, std::string_view key,
                           const std::string& source) {
  std::optional<int64_t> n = WholeNumber(value);
  if (!n) Refuse(value, key, "a whole number", source);
  // The text is written back from the number, so "007" splices as 7 and " -5" as -5.
  return std::to_string(*n);
}

// A date text: the forms the automation runtime reads ("YYYY-MM-DD", "YYYY/MM/DD",
// each with an optional time of day), or "YYYYMMDD", SQL Server's unseparated form.
std::optional<double> ParseParaDate(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  // Eight digits are read as YYYYMMDD and rewritten with dashes, so "20110901" becomes
  // "2011-09-01" before parsing. Any other text goes to rt::ParseDate trimmed.
  if (t.size() == 8 && IsDigits(t)) {
    std::string dashed = std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2)) + "-" +
                         std::string(t.substr(6, 2));
    return rt::ParseDate(dashed);
  }
  return rt::ParseDate(t);
}

std::string DateSql(const rt::Variant& value, std::string_view key, const std::string& source) {
  std::optional<double> serial;
  if (value.IsDate()) {
    serial = value.ToDateSerial();
  } else if (value.IsString()) {
    serial = ParseParaDate(std::get<std::string>(value.Raw()));
  }
  if (!serial) Refuse(value, key, "a date (YYYY-MM-DD or YYYYMMDD)", source);
  return SqlDateText(*serial);
}

std::string YearPeriodSql(const rt::Variant& value, std::string_view key,
                          const std::string& source) {
  std::string text;
  if (value.IsString()) text = std::get<std::string>(value.Raw());
  size_t point = text.find('.');
  // "2011.03" passes: point is 4, size is 7 = 4 + 3, and both sides are digits. "2011.3", ".03", a
  // year longer than 9 digits, and any non-text value (which leaves text empty) are refused.
  if (point == std::string::npos || !IsDigits(std::string_view(text).substr(0, point)) ||
      point > 9 || text.size() != point + 3 || !IsDigits(std::string_view(text).substr(point + 1)))
    Refuse(value, key, "a year-period text such as \"2011.03\"", source);
  return text;
}

std::string IdListSql(const rt::Variant& value, std::string_view key, const std::string& source) {
  // Empty means no ids and yields "", as does a blank text. A value that is not a text must be a
  // single whole number.
  if (value.IsEmpty()) return "";
  if (!value.IsString()) return WholeNumberSql(value, key, source);
  std::string_view text = std::get<std::string>(value.Raw());
  if (TrimBlanks(text).empty()) return "";
  std::string sql;
  while (true) {
    size_t comma = text.find(',');
    // Each comma-separated item is trimmed and rewritten, so " 1, 02 ,3" gives "1,2,3". "1,,2" or
    // a trailing comma leaves an empty item and is refused.
    std::optional<int64_t> n = WholeNumberFromText(TrimBlanks(text.substr(0, comma)));
    if (!n) Refuse(value, key, "a list of whole numbers separated by commas", source);
    if (!sql.empty()) sql += ',';
    sql += std::to_string(*n);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return sql;
}

std::string QuotedTextSql(const rt::Variant& value, std::string_view key,
                          const std::string& source) {
  switch (value.Type()) {
    case rt::VarType::kNull:
    case rt::VarType::kObject:
    case rt::VarType::kArray:
    case rt::VarType::kBytes:
    case rt::VarType::kError:
      Refuse(value, key, "a text", source);
    default:
      break;
  }
  std::string sql;
  for (char c : value.ToString()) {
    sql += c;
    // Doubling each quote keeps the text a single literal: O'Neil becomes O''Neil. The caller adds
    // the enclosing quotes.
    if (c == '\'') sql += '\'';
  }
  return sql;
}

}  // namespace

std::string SqlDateText(double serial) {
  return rt::lumo::FormatDate(serial, "YYYY-MM-DDTHH:NN:SS");
}

std::string ParaSqlText(const rt::Variant& value, ParaKind kind, std::string_view key,
                        const std::string& source) {
  switch (kind) {
    case ParaKind::kWholeNumber:
      return WholeNumberSql(value, key, source);
    case ParaKind::kNameNumber: {
      std::optional<int64_t> n = WholeNumber(value);
      // Negative numbers are refused because the text ends a table name, where a "-" would change
      // the SQL.
      if (!n || *n < 0) Refuse(value, key, "a whole number, 0 or more", source);
      return std::to_string(*n);
    }
    case ParaKind::kDate:
      return DateSql(value, key, source);
    case ParaKind::kYearPeriod:
      return YearPeriodSql(value, key, source);
    case ParaKind::kIdList:
      return IdListSql(value, key, source);
    case ParaKind::kQuotedText:
      return QuotedTextSql(value, key, source);
  }
  return "";
}

CheckedPara::CheckedPara(const rt::lumo::Dictionary& para, std::span<const ParaSpec> specs,
                         const std::string& source)
    : para_(para), source_(source) {
  Check(specs);
}

void CheckedPara::Check(std::span<const ParaSpec> specs) {
  for (const ParaSpec& spec : specs) {
    rt::Variant value;
    // Absent keys are skipped, not refused. A key checked again replaces its earlier text.
    if (!para_.Lookup(spec.key, &value)) continue;
    texts_[rt::Lower(spec.key)] = ParaSqlText(value, spec.kind, spec.key, source_);
  }
}

bool CheckedPara::Has(std::string_view key) const { return texts_.count(rt::Lower(key)) != 0; }

const std::string& CheckedPara::Sql(std::string_view key) const {
  auto it = texts_.find(rt::Lower(key));
  if (it == texts_.end()) {
    // When the key is absent, this call raises first. When the key is present but no spec checked
    // it, Value returns and the error below is raised instead.
    para_.Value(key);  // raises the Dictionary's own error for an absent key
    throw rt::ComError(rt::kErrInvalidProcCall, "",
                       "dctPara \"" + std::string(key) + "\" was not checked");
  }
  return it->second;
}

bool EqualsNumber(const rt::Variant& value, double number) {
  switch (value.Type()) {
    case rt::VarType::kNull:
      return false;
    case rt::VarType::kString: {
      std::optional<double> n = rt::ParseNumber(std::get<std::string>(value.Raw()));
      if (!n) throw rt::ComError(rt::kErrTypeMismatch, "", "Type mismatch");
      return *n == number;
    }
    default:
      return value.ToDouble() == number;  // raises 13 for objects and arrays
  }
}

}  // namespace r7m::stdcost
