/*
 * Implements the T-SQL value rules that translated code shares. Dates are read from a few text
 * forms into DateParts, checked, rounded to the millisecond and written back as one canonical
 * text. Doubles are rounded as a decimal would be, and money is held as a 64-bit count of
 * ten-thousandths, with overflow raised as ComError 8115. CoerceValue converts an assigned Value
 * according to the target SqlType's kind, using those helpers; every function is free and keeps no
 * state beyond constant tables.
 */
#include "runtime/tsql/values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/com/variant.h"

namespace rt::tsql {
namespace {

// Consumes between digits_min and digits_max digits at *i and advances *i past them; the cap lets
// "20240131" yield 2024, then 01, then 31. On too few digits it returns false with *i already
// moved and *out untouched.
bool ReadInt(std::string_view t, size_t* i, int digits_min, int digits_max, int* out) {
  int n = 0, v = 0;
  while (*i < t.size() && n < digits_max && t[*i] >= '0' && t[*i] <= '9') {
    v = v * 10 + (t[*i] - '0');
    ++*i;
    ++n;
  }
  if (n < digits_min) return false;
  *out = v;
  return true;
}

// Expects month in 1..12, which Valid checks first; February follows the Gregorian leap rule, so
// 1900 gives 28 and 2000 gives 29, and the table's February entry is never read.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 ? (leap ? 29 : 28) : kDays[month - 1];
}

bool Valid(const DateParts& p) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1) return false;
  return p.day <= DaysInMonth(p.year, p.month) && p.hour < 24 && p.minute < 60 && p.second < 60;
}

// A fraction that rounded up to a whole second: 23:59:59.9996 on the last day of a
// year is midnight of the next.
void CarryWholeSecond(DateParts* p) {
  p->millisecond = 0;
  if (++p->second < 60) return;
  p->second = 0;
  if (++p->minute < 60) return;
  p->minute = 0;
  if (++p->hour < 24) return;
  p->hour = 0;
  if (++p->day <= DaysInMonth(p->year, p->month)) return;
  p->day = 1;
  if (++p->month <= 12) return;
  p->month = 1;
  ++p->year;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Keeps the first `length` characters counted as UTF-8 code points: a byte of the form 10xxxxxx
// continues the previous character, so a two-byte "é" counts once. A length of 0 or less, as for
// max, keeps the whole text.
std::string CutToLength(const std::string& s, int length) {
  if (length <= 0) return s;
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == length) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

}  // namespace

// Only spaces are trimmed here, not tabs. The separated forms need the same separator twice, so
// "2024-01/05" fails; the compact form needs exactly eight digits.
std::optional<DateParts> ParseDateText(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  DateParts p;
  size_t i = 0;
  if (!ReadInt(t, &i, 4, 4, &p.year)) return std::nullopt;
  if (i < t.size() && (t[i] == '-' || t[i] == '/' || t[i] == '.')) {
    char sep = t[i++];
    if (!ReadInt(t, &i, 1, 2, &p.month)) return std::nullopt;
    if (i >= t.size() || t[i] != sep) return std::nullopt;
    ++i;
    if (!ReadInt(t, &i, 1, 2, &p.day)) return std::nullopt;
  } else {
    if (!ReadInt(t, &i, 2, 2, &p.month) || !ReadInt(t, &i, 2, 2, &p.day)) return std::nullopt;
  }
  if (i < t.size()) {
    if (t[i] != ' ' && t[i] != 'T') return std::nullopt;
    while (i < t.size() && (t[i] == ' ' || t[i] == 'T')) ++i;
    if (!ReadInt(t, &i, 1, 2, &p.hour)) return std::nullopt;
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    ++i;
    if (!ReadInt(t, &i, 2, 2, &p.minute)) return std::nullopt;
    if (i < t.size() && t[i] == ':') {
      ++i;
      if (!ReadInt(t, &i, 2, 2, &p.second)) return std::nullopt;
      if (i < t.size() && t[i] == '.') {
        ++i;
        size_t first = i;
        int frac = 0;
        // Up to seven fraction digits are read, and an eighth stays unread and fails the end
        // check. For example, ".9996" becomes 9996000 tenths of a microsecond, and (9996000 +
        // 5000) / 10000 gives 1000 milliseconds.
        if (!ReadInt(t, &i, 1, 7, &frac)) return std::nullopt;
        // To tenths of a microsecond, then to the nearest millisecond.
        for (size_t n = i - first; n < 7; ++n) frac *= 10;
        p.millisecond = (frac + 5000) / 10000;
      }
    }
    if (i != t.size()) return std::nullopt;
  }
  if (!Valid(p)) return std::nullopt;
  // Validation runs before the carry, so every field is in range for CarryWholeSecond; carrying
  // out of 9999-12-31 23:59:59 gives year 10000, which fails the second check.
  if (p.millisecond == 1000) {
    CarryWholeSecond(&p);
    if (!Valid(p)) return std::nullopt;  // past 9999-12-31
  }
  return p;
}

std::string CanonicalDateText(const DateParts& p) {
  char buf[96];
  // The form without a fraction is used when there are no milliseconds, so a whole second sorts
  // before any fraction of the same second, as its text is a prefix.
  if (p.millisecond == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, p.millisecond);
  }
  return buf;
}

std::optional<std::string> CanonicalDate(std::string_view text) {
  auto p = ParseDateText(text);
  if (!p) return std::nullopt;
  return CanonicalDateText(*p);
}

bool LooksLikeDateLiteral(std::string_view t) {
  // A cheap shape filter runs before the full parse: 10 characters for the date alone and at most
  // 27, which is 10 + 1 + "HH:MM:SS.fffffff" (16). Only the dashed form with two-digit month and
  // day passes.
  if (t.size() < 10 || t.size() > 27) return false;
  for (size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? t[i] != '-' : (t[i] < '0' || t[i] > '9')) return false;
  }
  if (t.size() > 10 && t[10] != ' ' && t[10] != 'T') return false;
  return ParseDateText(t).has_value();
}

double DateSerialOf(const DateParts& p) {
  return DateSerial(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
}

// The whole part is the day and the fraction is the time, rounded to the millisecond; a fraction
// that rounds to 86400000 ms moves to midnight of the next day. SplitDate supplies only the date,
// and its time outputs are discarded. For example, 2.5 gives day 2 and 43200000 ms, which is
// 12:00:00.000.
DateParts DatePartsOf(double serial) {
  DateParts p;
  double whole = std::floor(serial);
  int64_t ms = std::llround((serial - whole) * 86400000.0);
  if (ms >= 86400000) {
    whole += 1;
    ms -= 86400000;
  }
  int h, mi, s;
  SplitDate(whole, &p.year, &p.month, &p.day, &h, &mi, &s);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

double RoundLikeDecimal(double value, int digits, bool truncate) {
  // Non-finite values, more than 15 digits and magnitudes of 1e28 or more come back unchanged;
  // negative digits skip the fast paths, whose table covers 0..15.
  if (!std::isfinite(value) || digits > 15 || std::fabs(value) >= 1e28) return value;
  // Fast paths give exactly what the decimal route below gives, without its text
  // conversions: a whole number stays itself; otherwise, when the deciding digit lies
  // well inside the value's 15 significant digits and well away from a half, the scaled
  // double rounds the same way, and an exact whole number divided by an exact power of
  // ten is the double nearest the decimal result, as strtod of its text is.
  if (digits >= 0) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return value == 0 ? 0.0 : value;
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double scaled = std::fabs(value) * kPow10[digits];
    // For example, 1.2346 at 2 digits scales to about 123.46, and fraction 0.46 is more than 1e-3
    // from a half, so k = 123 and the result is 1.23. 2.345 scales to about 234.5, too near a
    // half, so it takes the decimal route.
    if (!truncate && scaled < 1e11) {
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;
      if (std::fabs(fraction - 0.5) > 1e-3) {
        const double k = fraction > 0.5 ? whole + 1 : whole;
        // A k of zero returns positive zero, so a tiny negative value does not come back as -0.
        return k == 0 ? 0.0 : std::copysign(k / kPow10[digits], value);
      }
    }
  }
  // The decimal route takes the double as a Decimal, rounds or truncates it at `digits` places and
  // turns it back into a double.
  Decimal d = Decimal::FromDouble(value);
  Decimal r = truncate ? d.Truncate(digits) : d.Round(digits, false);
  return r.ToDouble();
}

namespace {

constexpr int64_t kMaxMoneyWhole = INT64_MAX / 10000;  // 922337203685477
// The doubles that the two ends of money's range are stored as.
constexpr double kMaxMoneyDouble = 922337203685477.5807;
constexpr double kMinMoneyDouble = -922337203685477.5808;

[[noreturn]] void MoneyOverflow() {
  throw ComError(8115, "T-SQL",
                 "Arithmetic overflow error converting expression to data type money.");
}

}  // namespace

// Rounds to 4 places, then raises the mantissa to exactly four decimals: 1.5 at scale 1 has
// mantissa 15, which becomes 15000. The range check runs on the 128-bit value before narrowing.
int64_t MoneyOf(const Decimal& value) {
  Decimal r = value.Round(4);
  __int128 m = r.Mantissa();
  for (int i = r.Scale(); i < 4; ++i) m *= 10;
  if (m > INT64_MAX || m < INT64_MIN) MoneyOverflow();
  return static_cast<int64_t>(m);
}

int64_t MoneyOf(int64_t whole) {
  if (whole > kMaxMoneyWhole || whole < -kMaxMoneyWhole) MoneyOverflow();
  return whole * 10000;
}

int64_t MoneyOf(double value) {
  // Below 2^53 ten-thousandths the scaled double rounds to the right whole number.
  if (std::fabs(value) < 9e11) return std::llround(value * 10000.0);
  if (value == kMaxMoneyDouble) return INT64_MAX;
  if (value == kMinMoneyDouble) return INT64_MIN;
  if (!(value > kMinMoneyDouble && value < kMaxMoneyDouble)) MoneyOverflow();  // NaN too
  char buf[32];
  // to_chars without a precision writes the shortest text that reads back as the same double, so
  // the Decimal gets those digits before MoneyOf rounds them to 4 places.
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  auto exact = Decimal::Parse(std::string_view(buf, static_cast<size_t>(end - buf)));
  if (!exact) MoneyOverflow();  // not reached: a finite double's text always reads
  return MoneyOf(*exact);
}

// Below 1e14 the value is rounded to 4 places. From there up, MoneyOf is called only for its
// overflow check, and its result is discarded.
double RoundMoney(double value) {
  if (std::fabs(value) < 1e14) return RoundLikeDecimal(value, 4);
  MoneyOf(value);
  return value;
}

std::optional<double> ParseNumberText(std::string_view s) {
  std::string buf = Trimmed(s);
  if (buf.empty()) return std::nullopt;
  // Any x, n or i rejects the text, which keeps strtod from reading hex, infinity or NaN. An
  // exponent such as "1e3" still reads, and the whole trimmed text must be consumed.
  if (buf.find_first_of("xXnNiI") != std::string::npos) return std::nullopt;  // hex, inf, nan
  char* end = nullptr;
  double d = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size()) return std::nullopt;
  return d;
}

Decimal CheckPrecision(const Decimal& value, const SqlType& type) {
  // Only DECIMAL with a declared precision is checked. For example, DECIMAL(5,2) allows 3 whole
  // digits, so 1234.5 truncates to 1234, four digits, and raises 8115. A zero whole part is never
  // counted, so 0.5 fits DECIMAL(2,2).
  if (type.kind != TypeKind::kDecimal || type.precision <= 0) return value;
  Decimal whole = value.Truncate(0);
  if (!whole.IsZero() && whole.Digits() > type.precision - type.scale) {
    throw ComError(8115, "T-SQL",
                   "Arithmetic overflow error converting numeric to data type numeric.");
  }
  return value;
}

Value CoerceValue(const Value& value, const SqlType& type) {
  if (IsNull(value)) return value;
  switch (type.kind) {
    case TypeKind::kInt:
    case TypeKind::kBigInt:
    case TypeKind::kBit: {
      const char* name = type.kind == TypeKind::kBigInt ? "bigint"
                         : type.kind == TypeKind::kBit  ? "bit"
                         : type.name == "SMALLINT"       ? "smallint"
                         : type.name == "TINYINT"        ? "tinyint"
                                                         : "int";
      auto overflow = [&]() {
        return ComError(8115, "T-SQL",
                        std::string("Arithmetic overflow error converting expression to data type ") +
                            name + ".");
      };
      int64_t v = 0;
      if (auto* i = std::get_if<int64_t>(&value)) {
        v = *i;
      } else if (auto* d = std::get_if<double>(&value)) {
        // A double truncates toward zero. The bounds are -2^63 inclusive and 2^63 exclusive, and
        // because the test is negated, NaN also raises overflow.
        double t = std::trunc(*d);
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) throw overflow();
        v = static_cast<int64_t>(t);
      } else if (auto* x = std::get_if<Decimal>(&value)) {
        __int128 whole = x->Truncate(0).Mantissa();
        if (whole > INT64_MAX || whole < INT64_MIN) throw overflow();
        v = static_cast<int64_t>(whole);
      } else if (auto* s = std::get_if<std::string>(&value)) {
        // An empty or blank text is 0, as SQL Server converts it.
        if (s->find_first_not_of(" \t") == std::string::npos) return int64_t{0};
        auto d = ParseNumberText(*s);
        // Text must read as a whole number and contain no point, so "12.0" raises 245 while "1e3"
        // converts to 1000.
        if (!d || std::trunc(*d) != *d || s->find('.') != std::string::npos) {
          throw ComError(245, "T-SQL",
                         "Conversion failed when converting the varchar value '" + *s +
                             "' to data type " + name + ".");
        }
        if (!(*d >= -9223372036854775808.0 && *d < 9223372036854775808.0)) throw overflow();
        v = static_cast<int64_t>(*d);
      } else {
        throw ComError(206, "T-SQL", "Operand type clash: varbinary is incompatible with int");
      }
      if (type.kind == TypeKind::kBit) return int64_t{v != 0 ? 1 : 0};
      int64_t lo = INT64_MIN, hi = INT64_MAX;
      // Only kInt narrows the range, chosen by name: SMALLINT -32768..32767, TINYINT 0..255,
      // anything else int32. A bit takes any non-zero value as 1 and is not range-checked.
      if (type.kind == TypeKind::kInt) {
        lo = type.name == "SMALLINT" ? -32768 : type.name == "TINYINT" ? 0 : INT32_MIN;
        hi = type.name == "SMALLINT" ? 32767 : type.name == "TINYINT" ? 255 : INT32_MAX;
      }
      if (v < lo || v > hi) throw overflow();
      return v;
    }
    case TypeKind::kDecimal:
    case TypeKind::kMoney:
    case TypeKind::kFloat: {
      // An exact decimal stays exact, rounded to the type's scale.
      if (auto* x = std::get_if<Decimal>(&value)) {
        if (type.kind == TypeKind::kFloat) return x->ToDouble();
        // For money, MoneyOf serves only to raise 8115 when out of range; the value is then
        // rounded to 4 places, and CheckPrecision leaves money alone.
        if (type.kind == TypeKind::kMoney) MoneyOf(*x);
        return CheckPrecision(x->Round(type.kind == TypeKind::kMoney ? 4 : type.scale), type);
      }
      double d = 0;
      if (auto* i = std::get_if<int64_t>(&value)) {
        d = static_cast<double>(*i);
      } else if (auto* f = std::get_if<double>(&value)) {
        d = *f;
      } else if (auto* s = std::get_if<std::string>(&value)) {
        // A decimal's text (as a decimal column holds it) keeps every digit.
        if (type.kind != TypeKind::kFloat) {
          if (auto exact = Decimal::Parse(*s)) {
            if (type.kind == TypeKind::kMoney) return Decimal(MoneyOf(*exact), 4);
            return CheckPrecision(exact->Round(type.scale), type);
          }
        }
        // Text that Decimal::Parse rejects, and any text for float, falls through to here and
        // continues as a double.
        auto parsed = ParseNumberText(*s);
        if (!parsed) {
          throw ComError(8114, "T-SQL", "Error converting data type varchar to numeric.");
        }
        d = *parsed;
      } else {
        throw ComError(206, "T-SQL", "Operand type clash: varbinary is incompatible with numeric");
      }
      if (type.kind == TypeKind::kFloat) return d;
      if (type.kind == TypeKind::kMoney) return RoundMoney(d);
      // For example, DECIMAL(5,2) bounds |d| below 10^3 = 1000. An undeclared precision (0) or
      // precision 38 skips this check.
      if (type.precision > 0 && type.precision < 38 &&
          std::fabs(d) >= std::pow(10.0, type.precision - type.scale)) {
        throw ComError(8115, "T-SQL",
                       "Arithmetic overflow error converting numeric to data type numeric.");
      }
      return RoundLikeDecimal(d, type.scale);
    }
    case TypeKind::kText: {
      std::string s;
      if (auto* i = std::get_if<int64_t>(&value)) {
        s = std::to_string(*i);
      } else if (auto* d = std::get_if<double>(&value)) {
        s = DoubleToText(*d);
      } else if (auto* t = std::get_if<std::string>(&value)) {
        s = *t;
      } else if (auto* x = std::get_if<Decimal>(&value)) {
        s = x->ToString();
      } else {
        const auto& b = std::get<std::vector<uint8_t>>(value);
        s.assign(b.begin(), b.end());
      }
      return CutToLength(s, type.precision);
    }
    case TypeKind::kDateTime: {
      DateParts parts;
      if (auto* s = std::get_if<std::string>(&value)) {
        auto p = ParseDateText(*s);
        if (!p) {
          throw ComError(241, "T-SQL",
                         "Conversion failed when converting date and/or time from character "
                         "string.");
        }
        parts = *p;
      } else {
        // Non-text values are day counts from 1900-01-01, while the serial counts from 1899-12-30,
        // two days earlier. So 0 becomes serial 2, which is 1900-01-01 00:00:00, and 1.5 is noon
        // of 1900-01-02.
        double days = 0;
        if (auto* i = std::get_if<int64_t>(&value)) days = static_cast<double>(*i);
        if (auto* d = std::get_if<double>(&value)) days = *d;
        if (auto* x = std::get_if<Decimal>(&value)) days = x->ToDouble();
        parts = DatePartsOf(days + 2.0);  // numbers count from 1900-01-01
      }
      // A DATE holds the day alone.
      if (type.name == "DATE") parts.hour = parts.minute = parts.second = parts.millisecond = 0;
      return CanonicalDateText(parts);
    }
    default:
      // Unknown and binary target kinds return the value unchanged.
      return value;
  }
}

std::string ValueText(const Value& value) {
  // The cases follow the order of Value's alternatives: index 0 gives empty text, then int64,
  // double, string and bytes, with anything past 4 taken as Decimal. Reordering Value changes what
  // this prints.
  switch (value.index()) {
    case 0:
      return "";
    case 1:
      return std::to_string(std::get<int64_t>(value));
    case 2:
      return DoubleToText(std::get<double>(value));
    case 3:
      return std::get<std::string>(value);
    case 4: {
      const auto& b = std::get<std::vector<uint8_t>>(value);
      return std::string(b.begin(), b.end());
    }
    default:
      return std::get<Decimal>(value).ToString();
  }
}

}  // namespace rt::tsql
