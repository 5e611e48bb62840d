/*
 * Converts between the alternatives a Variant holds, following automation rules. Whole-number
 * conversions round half to even and raise 6 when out of range, Null raises 94 wherever a value is
 * needed, and unsupported pairs raise 13. Text goes through ParseNumber, Decimal::Parse and
 * ParseDate. Compare orders mixed values: text after numbers, Decimal or Currency exactly, the
 * rest as doubles. Dates are double serials counting days from 1899-12-30 with the time of day as
 * fraction, built by DateSerial and taken apart by SplitDate.
 */
#include "runtime/com/variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/com/error.h"
#include "runtime/com/object.h"

namespace rt {
namespace {

[[noreturn]] void TypeMismatch() { throw ComError(kErrTypeMismatch, "", "Type mismatch"); }
[[noreturn]] void InvalidNull() { throw ComError(kErrInvalidUseOfNull, "", "Invalid use of Null"); }

// Only spaces and tabs are trimmed; CR, LF and other whitespace stay in the text.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Round half to even, the rule of every whole-number conversion.
double RoundHalfEven(double v) {
  // Under that mode 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
  double r = std::nearbyint(v);  // default rounding mode is to nearest, ties to even
  return r;
}

int64_t DoubleToWhole(double v, double lo, double hi) {
  // NaN and infinities raise 6 like any out-of-range value; the bounds apply to the rounded value,
  // not the input.
  if (!std::isfinite(v)) RaiseOverflow();
  double r = RoundHalfEven(v);
  if (r < lo || r > hi) RaiseOverflow();
  return static_cast<int64_t>(r);
}

// Days from civil (Howard Hinnant's algorithm), used for date serials.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year, and splitting into
  // 400-year eras keeps the division right for negative years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The origin of this count does not matter here: serials only use its difference from
  // kEpochOffset.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Inverse of DaysFromCivil on the same day scale; the month comes out March-based as mp, then is
  // shifted to 1..12, with January and February moved into the next year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yy + (*m <= 2));
}

// Day 0 of every serial; a date two days later gets serial 2.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

Variant Variant::FromInt64(int64_t v) {
  // Values that fit 32 bits become Long and larger ones Double, so 3000000000 comes back as a
  // Double.
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

VarType Variant::Type() const {
  static constexpr VarType kTypes[] = {
      VarType::kEmpty,  VarType::kNull,   VarType::kInteger, VarType::kLong,
      VarType::kDouble, VarType::kCurrency, VarType::kDate,  VarType::kString,
      VarType::kObject, VarType::kError,  VarType::kBoolean, VarType::kDecimal,
      VarType::kByte,   VarType::kArray,  VarType::kBytes};
  // Indexed by the alternative index of value_, so this table's order must stay that of the
  // variant's alternatives.
  return kTypes[value_.index()];
}

bool Variant::IsMissing() const {
  auto* e = std::get_if<ErrorValue>(&value_);
  // A missing optional argument is an Error value carrying kParamNotFound; an Error with any other
  // code is a real value.
  return e != nullptr && e->code == kParamNotFound;
}

bool Variant::IsNumeric() const {
  switch (Type()) {
    // Empty counts as numeric because it reads as 0, a string only when ParseNumber accepts it;
    // every other type is not numeric.
    case VarType::kEmpty:
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kDouble:
    case VarType::kCurrency:
    case VarType::kBoolean:
    case VarType::kDecimal:
    case VarType::kByte:
      return true;
    case VarType::kString:
      return ParseNumber(std::get<std::string>(value_)).has_value();
    default:
      return false;
  }
}

double Variant::ToDouble() const {
  switch (Type()) {
    case VarType::kEmpty:
      return 0;
    case VarType::kNull:
      InvalidNull();
    case VarType::kInteger:
      return std::get<int16_t>(value_);
    case VarType::kLong:
      return std::get<int32_t>(value_);
    case VarType::kDouble:
      return std::get<double>(value_);
    case VarType::kCurrency:
      return static_cast<double>(std::get<CurrencyValue>(value_).scaled) / 10000.0;
    case VarType::kDate:
      return std::get<DateValue>(value_).serial;
    case VarType::kBoolean:
      // True reads as -1 and False as 0.
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::kDecimal:
      return std::get<Decimal>(value_).ToDouble();
    case VarType::kByte:
      return std::get<uint8_t>(value_);
    case VarType::kString: {
      const std::string& s = std::get<std::string>(value_);
      // A string reads as a number first, then as True or False ignoring case, so "  true " gives
      // -1 and "yes" raises 13.
      if (auto n = ParseNumber(s)) return *n;
      std::string t = Trim(s);
      if (SameText(t, "True")) return -1;
      if (SameText(t, "False")) return 0;
      TypeMismatch();
    }
    default:
      TypeMismatch();
  }
}

int64_t Variant::ToInt64() const {
  switch (Type()) {
    case VarType::kInteger:
      return std::get<int16_t>(value_);
    case VarType::kLong:
      return std::get<int32_t>(value_);
    case VarType::kBoolean:
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::kByte:
      return std::get<uint8_t>(value_);
    case VarType::kDecimal: {
      // The Decimal is rounded to scale 0 and range-checked on its 128-bit mantissa before
      // narrowing.
      Decimal r = std::get<Decimal>(value_).Round(0, true);
      __int128 m = r.Mantissa();
      if (m > INT64_MAX || m < INT64_MIN) RaiseOverflow();
      return static_cast<int64_t>(m);
    }
    case VarType::kCurrency: {
      int64_t s = std::get<CurrencyValue>(value_).scaled;
      // Currency holds units of 1/10000, so scaled 25000 stands for 2.5; a whole part that small
      // always fits int64, hence no check.
      Decimal r = Decimal(s, 4).Round(0, true);
      return static_cast<int64_t>(r.Mantissa());
    }
    case VarType::kString: {
      const std::string& s = std::get<std::string>(value_);
      // Exact text first, so long whole numbers keep every digit.
      if (auto d = Decimal::Parse(s)) {
        Decimal r = d->Round(0, true);
        if (r.Mantissa() > INT64_MAX || r.Mantissa() < INT64_MIN) RaiseOverflow();
        return static_cast<int64_t>(r.Mantissa());
      }
      return DoubleToWhole(ToDouble(), -9.2e18, 9.2e18);
    }
    default:
      return DoubleToWhole(ToDouble(), -9.2e18, 9.2e18);
  }
}

int32_t Variant::ToLong() const {
  int64_t v = ToInt64();
  if (v < INT32_MIN || v > INT32_MAX) RaiseOverflow();
  return static_cast<int32_t>(v);
}

int16_t Variant::ToInteger() const {
  int64_t v = ToInt64();
  // For example 40000 passes ToInt64 and ToLong but raises 6 here.
  if (v < INT16_MIN || v > INT16_MAX) RaiseOverflow();
  return static_cast<int16_t>(v);
}

bool Variant::ToBool() const {
  switch (Type()) {
    case VarType::kBoolean:
      return std::get<bool>(value_);
    case VarType::kString: {
      std::string t = Trim(std::get<std::string>(value_));
      // Words are checked before numbers, so "0.0" is False, "-1" is True, and other text raises
      // 13.
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      if (auto n = ParseNumber(t)) return *n != 0;
      TypeMismatch();
    }
    case VarType::kDecimal:
      return !std::get<Decimal>(value_).IsZero();
    default:
      // Everything else is true when nonzero as a double: Empty is False, Null raises 94 and
      // Object raises 13.
      return ToDouble() != 0;
  }
}

std::string Variant::ToString() const {
  switch (Type()) {
    case VarType::kEmpty:
      return "";
    case VarType::kNull:
      InvalidNull();
    case VarType::kInteger:
      return std::to_string(std::get<int16_t>(value_));
    case VarType::kLong:
      return std::to_string(std::get<int32_t>(value_));
    case VarType::kDouble:
      return DoubleToText(std::get<double>(value_));
    case VarType::kCurrency:
      return Decimal(std::get<CurrencyValue>(value_).scaled, 4).ToString();
    case VarType::kDate:
      return DateToText(std::get<DateValue>(value_).serial);
    case VarType::kString:
      return std::get<std::string>(value_);
    case VarType::kBoolean:
      return std::get<bool>(value_) ? "True" : "False";
    case VarType::kDecimal:
      return std::get<Decimal>(value_).ToString();
    case VarType::kByte:
      return std::to_string(std::get<uint8_t>(value_));
    case VarType::kError:
      // An Error value prints as "Error " and its code; Bytes are copied byte for byte into the
      // string.
      return "Error " + std::to_string(std::get<ErrorValue>(value_).code);
    case VarType::kBytes: {
      const ByteArray& b = std::get<ByteArray>(value_);
      return std::string(b.begin(), b.end());
    }
    default:
      TypeMismatch();
  }
}

Decimal Variant::ToDecimal() const {
  switch (Type()) {
    case VarType::kDecimal:
      return std::get<Decimal>(value_);
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kByte:
    case VarType::kBoolean:
      return Decimal::FromInt(ToInt64());
    case VarType::kCurrency:
      return Decimal(std::get<CurrencyValue>(value_).scaled, 4).Normalized();
    case VarType::kString: {
      if (auto d = Decimal::Parse(std::get<std::string>(value_))) return *d;
      // Text that Decimal::Parse rejects, such as "True", falls back to the double reading.
      return Decimal::FromDouble(ToDouble());
    }
    case VarType::kEmpty:
      return Decimal();
    default:
      return Decimal::FromDouble(ToDouble());
  }
}

int64_t Variant::ToCurrencyScaled() const {
  // After rounding to four places the mantissa is scaled up until it counts 1/10000 units: a value
  // held as mantissa 15 at scale 1 (1.5) becomes 15000.
  Decimal d = ToDecimal().Round(4, true);
  __int128 m = d.Mantissa();
  for (int s = d.Scale(); s < 4; ++s) m *= 10;
  if (m > INT64_MAX || m < INT64_MIN) RaiseOverflow();
  return static_cast<int64_t>(m);
}

double Variant::ToDateSerial() const {
  switch (Type()) {
    case VarType::kDate:
      return std::get<DateValue>(value_).serial;
    case VarType::kString: {
      // Date text is tried before numbers, so "45000" is read as a serial only because it is not a
      // date.
      if (auto d = ParseDate(std::get<std::string>(value_))) return *d;
      if (auto n = ParseNumber(std::get<std::string>(value_))) return *n;
      TypeMismatch();
    }
    default:
      return ToDouble();
  }
}

ObjectPtr Variant::ToObject() const {
  if (auto* p = std::get_if<ObjectPtr>(&value_)) return *p;
  // Null raises 94; anything else that is not an object raises 424.
  if (IsNull()) InvalidNull();
  throw ComError(kErrObjectRequired, "", "Object required");
}

const VariantArray& Variant::Array() const {
  if (auto* p = std::get_if<VariantArray>(&value_)) return *p;
  TypeMismatch();
}

VariantArray& Variant::Array() {
  if (auto* p = std::get_if<VariantArray>(&value_)) return *p;
  TypeMismatch();
}

const ByteArray& Variant::Bytes() const {
  if (auto* p = std::get_if<ByteArray>(&value_)) return *p;
  TypeMismatch();
}

Variant Variant::ChangeType(VarType type) const {
  // Converting to the type already held returns a copy, Null and Error included.
  if (type == Type()) return *this;
  if (IsNull()) {
    // Null kept as String stays Null itself; every other target raises 94.
    if (type == VarType::kString || type == VarType::kNull) return *this;
    InvalidNull();
  }
  switch (type) {
    case VarType::kEmpty:
      return Variant();
    case VarType::kInteger:
      return Variant(ToInteger());
    case VarType::kLong:
      return Variant(ToLong());
    case VarType::kDouble:
      return Variant(ToDouble());
    case VarType::kCurrency:
      return Variant(CurrencyValue{ToCurrencyScaled()});
    case VarType::kDate:
      return Variant(DateValue{ToDateSerial()});
    case VarType::kString:
      return Variant(ToString());
    case VarType::kBoolean:
      return Variant(ToBool());
    case VarType::kDecimal:
      return Variant(ToDecimal());
    case VarType::kByte: {
      int64_t v = ToInt64();
      // The range applies after rounding: 255.5 rounds to 256 and raises 6.
      if (v < 0 || v > 255) RaiseOverflow();
      return Variant(static_cast<uint8_t>(v));
    }
    case VarType::kBytes:
      // Only a String converts to Bytes, each char becoming one byte.
      if (IsString()) {
        const std::string& s = std::get<std::string>(value_);
        return Variant(ByteArray(s.begin(), s.end()));
      }
      TypeMismatch();
    default:
      TypeMismatch();
  }
}

std::optional<int> Compare(const Variant& a, const Variant& b) {
  // Null against anything gives no ordering, which Equals treats as not equal.
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  auto is_text = [](const Variant& v) { return v.IsString(); };
  auto is_num = [](const Variant& v) {
    switch (v.Type()) {
      case VarType::kInteger:
      case VarType::kLong:
      case VarType::kDouble:
      case VarType::kCurrency:
      case VarType::kDate:
      case VarType::kBoolean:
      case VarType::kDecimal:
      case VarType::kByte:
        return true;
      default:
        return false;
    }
  };
  // Objects and arrays raise 13; Null is tested first, so Null against an object gives no result
  // rather than 13.
  if (a.IsObject() || b.IsObject() || a.IsArray() || b.IsArray()) TypeMismatch();
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  if (is_text(a) || is_text(b)) {
    if (is_text(a) && is_text(b)) {
      // Two strings compare byte by byte, with letter case significant.
      int c = a.ToString().compare(b.ToString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Empty against text compares as the empty string, so Empty sorts before any non-empty text.
    if (a.IsEmpty() || b.IsEmpty()) {
      int c = a.ToString().compare(b.ToString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // A number sorts before any text and never equals it.
    return is_text(a) ? 1 : -1;
  }
  // Error values, Bytes and other non-numbers raise 13 here.
  if (!is_num(a) && !a.IsEmpty()) TypeMismatch();
  if (!is_num(b) && !b.IsEmpty()) TypeMismatch();
  if (a.Type() == VarType::kDecimal || b.Type() == VarType::kDecimal ||
      a.Type() == VarType::kCurrency || b.Type() == VarType::kCurrency) {
    // When Decimal or Currency takes part, both sides convert to Decimal so the comparison is
    // exact.
    return Compare(a.ToDecimal(), b.ToDecimal());
  }
  // Dates and Booleans compare as doubles too; Empty reads as 0, so it equals False and is greater
  // than True (-1).
  double x = a.ToDouble(), y = b.ToDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool Equals(const Variant& a, const Variant& b) {
  auto c = Compare(a, b);
  return c.has_value() && *c == 0;
}

std::string DoubleToText(double value) {
  // Negative zero also prints as "0", since it compares equal to 0.
  if (value == 0) return "0";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // %G keeps 15 significant digits, drops trailing zeros and switches to exponent form for large
  // and small magnitudes.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  auto e = s.find('E');
  if (e != std::string::npos) {
    // "1E+020" style is never produced by %G; keep at least two exponent digits as VB.
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    if (digits.size() < 2) digits.insert(0, "0");
    s = mant + "E" + sign + digits;
  }
  return s;
}

std::optional<double> ParseNumber(std::string_view text) {
  // Empty or all-blank text is not a number.
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  const char* begin = t.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // strtod must consume the whole trimmed text, so "12abc" fails.
  if (end == begin || *end != '\0') return std::nullopt;
  // strtod accepts "inf", "nan" and hex: the automation runtime does not.
  for (char c : t) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E'))
      return std::nullopt;
  }
  return v;
}

double DateSerial(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  // The time of day is added to serials at or after the epoch and subtracted from earlier ones, so
  // the day before the epoch at 06:00 is -1.25, not -0.75.
  double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
  double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  return days >= 0 ? days + frac : days - frac;
}

namespace {

// The serial's day and its time of day counted in `per_day` steps, rounded to the
// nearest step. The time of a serial before 1899-12-30 counts forward from its day too:
// -1.25 is 1899-12-29 06:00.
void SplitSerial(double serial, int64_t per_day, int* year, int* month, int* day, int64_t* steps) {
  // The day part truncates toward zero and the fraction is taken as its absolute value, matching
  // DateSerial's sign rule.
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  *steps = std::llround(frac * static_cast<double>(per_day));
  // Rounding can reach a whole day: with per_day 86400, serial 0.999999999 rounds to 86400 steps,
  // so the time becomes 0 and the day moves one step away from zero.
  if (*steps >= per_day) {
    *steps -= per_day;
    whole += serial >= 0 ? 1 : -1;
  }
  // whole counts days from 1899-12-30, so adding kEpochOffset returns to the scale CivilFromDays
  // expects.
  CivilFromDays(static_cast<int64_t>(whole) + kEpochOffset, year, month, day);
}

}  // namespace

void SplitDate(double serial, int* year, int* month, int* day, int* hour, int* minute,
               int* second) {
  int64_t secs = 0;
  // Hours, minutes and seconds come from one rounded count of seconds, so a time just short of a
  // minute shows as that minute.
  SplitSerial(serial, 86400, year, month, day, &secs);
  *hour = static_cast<int>(secs / 3600);
  *minute = static_cast<int>((secs / 60) % 60);
  *second = static_cast<int>(secs % 60);
}

void SplitDate(double serial, int* year, int* month, int* day, int* hour, int* minute, int* second,
               int* millisecond) {
  int64_t ms = 0;
  // The same split at millisecond precision.
  SplitSerial(serial, 86400000, year, month, day, &ms);
  *hour = static_cast<int>(ms / 3600000);
  *minute = static_cast<int>((ms / 60000) % 60);
  *second = static_cast<int>((ms / 1000) % 60);
  *millisecond = static_cast<int>(ms % 1000);
}

std::string DateToText(double serial) {
  int y, m, d, hh, mm, ss;
  SplitDate(serial, &y, &m, &d, &hh, &mm, &ss);
  char buf[40];
  // A time of exactly midnight is left out: serial 0 prints "1899-12-30" and 0.5 prints
  // "1899-12-30 12:00:00".
  if (hh == 0 && mm == 0 && ss == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mm, ss);
  }
  return buf;
}

std::optional<double> ParseDate(std::string_view text) {
  std::string t = Trim(text);
  int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, ms = 0;
  char sep1 = 0, sep2 = 0;
  int consumed = 0;
  // Reads year, separator, month, separator, day; the widths cap the digits taken, and %n records
  // how far the date went.
  if (std::sscanf(t.c_str(), "%4d%c%2d%c%2d%n", &y, &sep1, &m, &sep2, &d, &consumed) != 5)
    return std::nullopt;
  // Both separators must be '-' or both '/'; mixed ones fail.
  if (!((sep1 == '-' && sep2 == '-') || (sep1 == '/' && sep2 == '/'))) return std::nullopt;
  // At least eight characters of date and a leading digit are required: "12-1-5" has too few, and
  // a leading sign that %d would accept is refused.
  if (consumed < 8 || !std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
  std::string rest = t.substr(consumed);
  if (!rest.empty()) {
    // After the date comes nothing, or ' ' or 'T' followed by hh:mm, optionally followed by :ss
    // with a fraction.
    if (rest[0] != ' ' && rest[0] != 'T') return std::nullopt;
    int used = 0;
    int n = std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &hh, &mi, &used);
    if (n != 2) return std::nullopt;
    std::string tail = rest.substr(1 + used);
    if (!tail.empty()) {
      double fs = 0;
      int used2 = 0;
      // The seconds must end the text exactly; used2 counts the colon as well.
      if (std::sscanf(tail.c_str(), ":%lf%n", &fs, &used2) != 1 ||
          used2 != static_cast<int>(tail.size()))
        return std::nullopt;
      if (!(fs >= 0 && fs < 60)) return std::nullopt;
      // 59.9996 rounds up to the next minute: the serial's arithmetic carries it.
      const int64_t whole_ms = std::llround(fs * 1000.0);
      // 59.9996 gives 60000 ms, so ss becomes 60 and ms 0, which the ss > 60 check below lets
      // through.
      ss = static_cast<int>(whole_ms / 1000);
      ms = static_cast<int>(whole_ms % 1000);
    }
  }
  // Years below 100 are refused, so two-digit years never reach DateSerial.
  if (y < 100 || m < 1 || m > 12 || d < 1 || hh > 23 || mi > 59 || ss > 60) return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 1900 is not a leap year and 2000 is, so 29 February of 1900 fails.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > dim) return std::nullopt;
  return DateSerial(y, m, d, hh, mi, ss, ms);
}

}  // namespace rt
