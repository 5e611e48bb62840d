#include "runtime/data/sqlite/functions.h"

#include "runtime/data/sqlite/date_collation.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/variant.h"
#include "runtime/tsql/values.h"

namespace rt::data::sqlite {
namespace {

constexpr char kDivideByZero[] = "Divide by zero error encountered.";

// ---- UTF-8 and case folding ------------------------------------------------------

uint32_t NextCodePoint(std::string_view s, size_t* i) {
  auto c = static_cast<unsigned char>(s[(*i)++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra && *i < s.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[*i]) & 0x3F);
    ++*i;
  }
  return cp;
}

// Simple case folding for the scripts an ERP's texts use; Han characters have no case.
uint32_t Fold(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) return (c % 2 == 0 && c != 0x130 && c != 0x138) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
  return c;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int CollateTsql(void*, int na, const void* pa, int nb, const void* pb) {
  return CompareTsql(std::string_view(static_cast<const char*>(pa), na),
                     std::string_view(static_cast<const char*>(pb), nb));
}

// ---- values -----------------------------------------------------------------------

std::string_view Text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, sqlite3_value_bytes(v)) : std::string_view();
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

using tsql::DateParts;
using tsql::ParseNumberText;

// ---- exact decimals ---------------------------------------------------------------
//
// A decimal column holds the decimal's text (TEXT affinity, "123456.1234567891"), which
// keeps every digit and reads back as written; the TSQL_DECIMAL collation compares such
// texts as numbers, so comparisons, ORDER BY, GROUP BY, MIN/MAX and indexes are exact.
// Arithmetic on them goes through the functions below, which compute on rt::Decimal
// and give a real when the result has at most 15 significant digits (a double's
// shortest text is then the decimal itself, and it is stored as that text) and the
// decimal's text otherwise.

// The exact value of a number: an integer, a real taken at its shortest text of at most
// 15 significant digits (the literal or decimal it was made from), or a text that reads
// as a number. nullopt for NULL, blobs and other texts.
std::optional<Decimal> DecimalOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return Decimal::FromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return Decimal::FromDouble(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return Decimal::Parse(Text(v));
    default:
      return std::nullopt;
  }
}

Decimal DecimalOrRaise(sqlite3_value* v) {
  auto d = DecimalOf(v);
  if (!d) throw ComError(8114, "T-SQL", "Error converting data type varchar to numeric.");
  return *d;
}

void ResultDecimal(sqlite3_context* ctx, const Decimal& value) {
  Decimal d = value.Normalized();
  if (d.Digits() <= 15) return sqlite3_result_double(ctx, d.ToDouble());
  ResultText(ctx, d.ToString());
}

// Texts of numbers compare as numbers and before any other text; other texts compare
// byte by byte.
int CompareDecimalText(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  auto da = Decimal::Parse(a), db = Decimal::Parse(b);
  if (da && db) return Compare(*da, *db);
  if (da) return -1;
  if (db) return 1;
  return a < b ? -1 : 1;
}

int CollateDecimal(void*, int na, const void* pa, int nb, const void* pb) {
  return CompareDecimalText(std::string_view(static_cast<const char*>(pa), na),
                            std::string_view(static_cast<const char*>(pb), nb));
}

std::optional<DateParts> ParseDateParts(std::string_view t) { return tsql::ParseDateText(t); }
std::string FormatCanonical(const DateParts& p) { return tsql::CanonicalDateText(p); }
DateParts FromSerial(double serial) { return tsql::DatePartsOf(serial); }
double ToSerial(const DateParts& p) { return tsql::DateSerialOf(p); }

// A value as date parts: canonical text, any accepted text, or a number of days
// since 1900-01-01 (the T-SQL reading of a number as a date).
std::optional<DateParts> DateOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT:
      return ParseDateParts(Text(v));
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return FromSerial(sqlite3_value_double(v) + 2.0);  // 1900-01-01 is serial 2
    default:
      return std::nullopt;
  }
}

[[noreturn]] void DateError(sqlite3_context* ctx) {
  (void)ctx;
  throw std::runtime_error(
      "Conversion failed when converting date and/or time from character string.");
}

// ---- SQL functions -------------------------------------------------------------

// Every function body runs inside this guard: a C++ failure becomes an SQL error.
template <class F>
void Guard(sqlite3_context* ctx, F&& body) {
  try {
    body();
  } catch (const ComError& e) {
    sqlite3_result_error(ctx, e.Description().c_str(), -1);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void FnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Below the units ROUND cuts to tens, hundreds...; a truncation cuts there too.
    auto cut = [&](const Decimal& d) {
      if (!truncate) return d.Round(digits);
      if (digits >= 0) return d.Truncate(digits);
      __int128 unit = 1;
      for (int k = 0; k < d.Scale() - digits; ++k) unit *= 10;
      __int128 m = d.Mantissa() / unit;
      for (int k = 0; k < -digits; ++k) m *= 10;
      return Decimal(m, 0);
    };
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_value_int64(argv[0]);
      if (digits >= 0) return sqlite3_result_int64(ctx, v);
      Decimal r = cut(Decimal::FromInt(v));
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r.Mantissa()));
    }
    auto d = DecimalOf(argv[0]);
    if (!d) throw std::runtime_error("Error converting data type varchar to numeric.");
    ResultDecimal(ctx, cut(*d));
  });
}

// T-SQL LIKE: %, _, [set], [^set], [a-z]; letter case ignored.
bool LikeMatch(const std::vector<uint32_t>& p, size_t pi, const std::vector<uint32_t>& s, size_t si,
               uint32_t escape) {
  while (pi < p.size()) {
    uint32_t c = p[pi];
    if (c == escape && pi + 1 < p.size()) {
      if (si >= s.size() || s[si] != p[pi + 1]) return false;
      pi += 2;
      ++si;
      continue;
    }
    if (c == '%') {
      while (pi < p.size() && p[pi] == '%') ++pi;
      if (pi == p.size()) return true;
      for (size_t k = si; k <= s.size(); ++k)
        if (LikeMatch(p, pi, s, k, escape)) return true;
      return false;
    }
    if (si >= s.size()) return false;
    if (c == '_') {
      ++pi;
      ++si;
      continue;
    }
    if (c == '[') {
      size_t close = pi + 1;
      while (close < p.size() && p[close] != ']') ++close;
      if (close < p.size()) {
        size_t k = pi + 1;
        bool negate = k < close && p[k] == '^';
        if (negate) ++k;
        bool hit = false;
        for (; k < close; ++k) {
          if (k + 2 < close && p[k + 1] == '-') {
            if (s[si] >= p[k] && s[si] <= p[k + 2]) hit = true;
            k += 2;
          } else if (p[k] == s[si]) {
            hit = true;
          }
        }
        if (hit == negate) return false;
        pi = close + 1;
        ++si;
        continue;
      }
    }
    if (c != s[si]) return false;
    ++pi;
    ++si;
  }
  return si == s.size();
}

std::vector<uint32_t> Folded(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(Fold(NextCodePoint(s, &i)));
  return out;
}

void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // like(pattern, text [, escape]) as SQLite calls it for "text LIKE pattern".
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  uint32_t escape = 0xFFFFFFFF;
  if (argc > 2) {
    auto e = Text(argv[2]);
    size_t i = 0;
    if (!e.empty()) escape = Fold(NextCodePoint(e, &i));
  }
  sqlite3_result_int(ctx, LikeMatch(Folded(Text(argv[0])), 0, Folded(Text(argv[1])), 0, escape));
}

void FnGetDate(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, LocalNow()); }

void FnGetUtcDate(sqlite3_context* ctx, int, sqlite3_value**) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  DateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  ResultText(ctx, FormatCanonical(p));
}

void FnDateTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto p = DateOf(argv[0]);
    if (!p) DateError(ctx);
    ResultText(ctx, FormatCanonical(*p));
  });
}

// Whether a text is the canonical form of a date that exists ('YYYY-MM-DD HH:MM:SS',
// '.fff' after it or not): what the library writes, told at the cost of a glance.
bool IsCanonicalDate(std::string_view t) {
  if (t.size() != 19 && t.size() != 23) return false;
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd.ddd";
  for (size_t i = 0; i < t.size(); ++i) {
    if (kShape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != kShape[i]) return false;
  }
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || num(11, 2) > 23 || num(14, 2) > 59 ||
      num(17, 2) > 59)
    return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 ? (leap ? 29 : 28) : kDays[month - 1]);
}

// tsql_datetime_check(x): true for a value a date column may keep: NULL, a number (a
// count of days) or a text that reads as a date. Any other text is refused in SQL
// Server's words: 242 for one shaped as a date that does not exist ('2011-02-30'), 241
// for the rest.
void FnDateTimeCheck(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || IsCanonicalDate(Text(argv[0])) ||
        ParseDateParts(Text(argv[0])))
      return sqlite3_result_int(ctx, 1);
    // The same text with its digits made those of a date that exists.
    std::string shape(Text(argv[0]));
    bool first = true;
    for (char& c : shape) {
      if (c < '0' || c > '9') continue;
      c = first ? '2' : '1';
      first = false;
    }
    if (ParseDateParts(shape)) {
      throw std::runtime_error(
          "The conversion of a varchar data type to a datetime data type resulted in an "
          "out-of-range value.");
    }
    DateError(ctx);
  });
}

// tsql_decimal_check(x): true for a value a decimal column may keep: NULL, a number, or
// a text that reads as one (blanks around it, a sign, digits with a point, an exponent
// as a real's text has it: "1.0e-05"). A column's check, so it is written to cost little.
void FnDecimalCheck(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int(ctx, 1);
  std::string_view t = Text(argv[0]);
  size_t i = 0, n = t.size();
  auto digits = [&] {
    size_t from = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  while (i < n && t[i] == ' ') ++i;
  if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
  size_t count = digits();
  if (i < n && t[i] == '.') {
    ++i;
    count += digits();
  }
  bool ok = count > 0;
  if (ok && i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
    ok = digits() > 0;
  }
  while (i < n && t[i] == ' ') ++i;
  sqlite3_result_int(ctx, ok && i == n);
}

// tsql_date(x): CAST/CONVERT to DATE: the day alone, kept as that day's midnight in
// the canonical text, which is how a date without time is stored.
void FnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto p = DateOf(argv[0]);
    if (!p) DateError(ctx);
    ResultText(ctx, FormatCanonical(DateParts{p->year, p->month, p->day, 0, 0, 0}));
  });
}

std::string FormatStyle(const DateParts& p, int style) {
  char buf[96];
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  switch (style) {
    case 23:
    case 126:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
      if (style == 126) {
        // ISO 8601: the milliseconds only when there are any.
        int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month,
                              p.day, p.hour, p.minute, p.second);
        if (p.millisecond != 0) {
          std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", p.millisecond);
        }
      }
      break;
    case 101:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.month, p.day, p.year);
      break;
    case 104:
      std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
      break;
    case 105:
      std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", p.day, p.month, p.year);
      break;
    case 106:
      std::snprintf(buf, sizeof buf, "%02d %s %04d", p.day, kMonths[p.month - 1], p.year);
      break;
    case 107:
      std::snprintf(buf, sizeof buf, "%s %02d, %04d", kMonths[p.month - 1], p.day, p.year);
      break;
    case 109: {  // "mon dd yyyy hh:mi:ss:mmmAM"
      int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", kMonths[p.month - 1], p.day,
                    p.year, h12, p.minute, p.second, p.millisecond, p.hour < 12 ? "AM" : "PM");
      break;
    }
    case 110:
      std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", p.month, p.day, p.year);
      break;
    case 102:
      std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", p.year, p.month, p.day);
      break;
    case 103:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.day, p.month, p.year);
      break;
    case 108:
    case 8:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
      break;
    case 111:
      std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
      break;
    case 112:
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
      break;
    case 121:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second, p.millisecond);
      break;
    case 120:
    case 20:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second);
      break;
    default: {  // 0 / 100: "mon dd yyyy hh:miAM"
      int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", kMonths[p.month - 1], p.day, p.year,
                    h12, p.minute, p.hour < 12 ? "AM" : "PM");
    }
  }
  return buf;
}

std::string NumberText(sqlite3_value* v, int scale) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    if (scale <= 0) return std::to_string(sqlite3_value_int64(v));
  }
  if (scale >= 0) return DecimalOrRaise(v).ToFixed(scale);
  return DoubleToText(sqlite3_value_double(v));
}

// tsql_text(x, style, scale, is_date): CONVERT/CAST to a text type. Dates take the
// style's form; numbers of a known scale keep it, as decimals do on SQL Server.
void FnText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    int style =
        argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? sqlite3_value_int(argv[1]) : -1;
    int scale = argc > 2 ? sqlite3_value_int(argv[2]) : -1;
    bool maybe_date = argc > 3 && sqlite3_value_int(argv[3]) != 0;
    if (type == SQLITE_TEXT) {
      if (maybe_date) {
        if (auto p = ParseDateParts(Text(argv[0]))) return ResultText(ctx, FormatStyle(*p, style));
      }
      // A decimal's text shows the places of its type, as SQL Server writes a decimal.
      if (scale >= 0) {
        if (auto d = Decimal::Parse(Text(argv[0]))) return ResultText(ctx, d->ToFixed(scale));
      }
      return ResultText(ctx, std::string(Text(argv[0])));
    }
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      return ResultText(ctx, NumberText(argv[0], scale));
    }
    sqlite3_result_value(ctx, argv[0]);
  });
}

// tsql_money_text(x, style): CONVERT of money to a text: style 0 (and CAST) two places,
// 1 two places with a comma every three digits, 2 (and 126) four places.
void FnMoneyText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int style = sqlite3_value_type(argv[1]) == SQLITE_NULL ? 0 : sqlite3_value_int(argv[1]);
    Decimal d = DecimalOrRaise(argv[0]);
    if (style == 2 || style == 126) return ResultText(ctx, d.ToFixed(4));
    std::string text = d.ToFixed(2);
    if (style == 1) {
      size_t begin = text[0] == '-' ? 1 : 0;
      size_t point = text.find('.');
      for (size_t at = point; at > begin + 3; at -= 3) text.insert(at - 3, ",");
    }
    ResultText(ctx, text);
  });
}

double NumberOf(sqlite3_value* v, const char* target) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_value_double(v);
  auto d = ParseNumberText(Text(v));
  if (!d)
    throw std::runtime_error(std::string("Error converting data type varchar to ") + target + ".");
  return *d;
}

void FnDecimal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int scale = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    ResultDecimal(ctx, DecimalOrRaise(argv[0]).Round(scale));
  });
}

// tsql_money(x): CAST/CONVERT to MONEY, range checked (8115) rather than wrapped, and
// rounded to 4 places on the exact value. A number written as text (the generator passes
// a literal so) is read exactly, so that the check is exact too; a real is checked as
// MoneyOf reads it.
void FnMoney(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    switch (sqlite3_value_type(argv[0])) {
      case SQLITE_NULL:
        return sqlite3_result_null(ctx);
      case SQLITE_INTEGER:
        tsql::MoneyOf(static_cast<int64_t>(sqlite3_value_int64(argv[0])));
        return sqlite3_result_double(ctx, static_cast<double>(sqlite3_value_int64(argv[0])));
      case SQLITE_FLOAT:
        return ResultDecimal(ctx, Decimal(tsql::MoneyOf(sqlite3_value_double(argv[0])), 4));
      default: {
        auto d = Decimal::Parse(Text(argv[0]));
        if (!d) {
          throw std::runtime_error(
              "Cannot convert a char value to money. The char value has incorrect syntax.");
        }
        ResultDecimal(ctx, Decimal(tsql::MoneyOf(*d), 4));
      }
    }
  });
}

// tsql_int(x [, decimal]): CAST/CONVERT to a whole number. A text is refused unless it
// is a whole number, as SQL Server refuses '2.7'; with `decimal` (the operand was not
// known to be a text, so a text is a decimal column's) a decimal's text truncates.
void FnInt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (type == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    if (type == SQLITE_FLOAT) {
      return sqlite3_result_int64(
          ctx, static_cast<sqlite3_int64>(std::trunc(sqlite3_value_double(argv[0]))));
    }
    std::string_view t = Text(argv[0]);
    // An empty or blank text is 0, as SQL Server converts it.
    if (t.find_first_not_of(" \t") == std::string_view::npos) return sqlite3_result_int64(ctx, 0);
    if (argc > 1 && sqlite3_value_int(argv[1]) != 0 && IsNumberForm(t)) {
      Decimal whole = DecimalOrRaise(argv[0]).Truncate(0);
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole.Mantissa()));
    }
    auto d = ParseNumberText(t);
    if (!d || std::trunc(*d) != *d || t.find('.') != std::string_view::npos) {
      throw std::runtime_error("Conversion failed when converting the varchar value '" +
                               std::string(t) + "' to data type int.");
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(*d));
  });
}

void FnFloat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, NumberOf(argv[0], "float"));
  });
}

// A text that reads as a number becomes that number, as SQL Server converts a text
// compared with a number; other values pass unchanged.
void FnNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    std::string_view t = Text(argv[0]);
    if (auto d = ParseNumberText(t)) {
      if (std::trunc(*d) == *d && t.find_first_of(".eE") == std::string_view::npos &&
          std::fabs(*d) < 9.2e18) {
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(*d));
      }
      return sqlite3_result_double(ctx, *d);
    }
  }
  sqlite3_result_value(ctx, argv[0]);
}

// "+" whose operand types were unknown when it was translated: texts concatenate,
// numbers add, a text against a number converts to a number, and a date plus a
// number moves the date by that many days, as SQL Server decides by type.
void FnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
      // Two numbers as a decimal column holds them add; any other texts join.
      if (!IsNumberForm(Text(argv[0])) || !IsNumberForm(Text(argv[1]))) {
        return ResultText(ctx, std::string(Text(argv[0])) + std::string(Text(argv[1])));
      }
    }
    for (int k = 0; k < 2; ++k) {
      sqlite3_value* text = argv[k];
      sqlite3_value* other = argv[1 - k];
      if (sqlite3_value_type(text) != SQLITE_TEXT) continue;
      auto t = Text(text);
      if ((t.size() == 19 || t.size() == 23) && t[4] == '-' && t[10] == ' ') {
        if (auto p = ParseDateParts(t)) {
          double days = sqlite3_value_double(other);
          return ResultText(ctx, FormatCanonical(FromSerial(ToSerial(*p) + days)));
        }
      }
    }
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      sqlite3_int64 r;
      if (!__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r))
        return sqlite3_result_int64(ctx, r);
    }
    for (sqlite3_value* v : {argv[0], argv[1]}) {
      if (sqlite3_value_type(v) == SQLITE_TEXT && !Decimal::Parse(Text(v))) {
        throw std::runtime_error("Conversion failed when converting the varchar value '" +
                                 std::string(Text(v)) + "' to data type int.");
      }
    }
    ResultDecimal(ctx, DecimalOrRaise(argv[0]) + DecimalOrRaise(argv[1]));
  });
}

// tsql_add/tsql_sub/tsql_mul/tsql_div/tsql_mod(a, b [, scale]): arithmetic where an
// operand may be a decimal. Whole numbers stay whole (division truncates toward zero);
// anything else is exact decimal arithmetic, the result rounded to `scale` places when
// the generator knew SQL Server's result type (a quotient past 28 places otherwise). A
// division by zero is refused (8134), as SQL Server refuses it.
void FnArith(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    auto op = static_cast<char>(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      sqlite3_int64 a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]), r = 0;
      bool overflow = false;
      switch (op) {
        case '+':
          overflow = __builtin_add_overflow(a, b, &r);
          break;
        case '-':
          overflow = __builtin_sub_overflow(a, b, &r);
          break;
        case '*':
          overflow = __builtin_mul_overflow(a, b, &r);
          break;
        default:
          if (b == 0) throw std::runtime_error(kDivideByZero);
          overflow = b == -1 && a == INT64_MIN;
          if (!overflow) r = op == '/' ? a / b : a % b;
      }
      if (!overflow) return sqlite3_result_int64(ctx, r);
    }
    Decimal a = DecimalOrRaise(argv[0]), b = DecimalOrRaise(argv[1]), r;
    switch (op) {
      case '+':
        r = a + b;
        break;
      case '-':
        r = a - b;
        break;
      case '*':
        r = a * b;
        break;
      case '/':
        if (b.IsZero()) throw std::runtime_error(kDivideByZero);
        r = a / b;
        break;
      default:
        if (b.IsZero()) throw std::runtime_error(kDivideByZero);
        r = a - (a / b).Truncate(0) * b;
    }
    if (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_INTEGER) {
      r = r.Round(sqlite3_value_int(argv[2]));
    }
    ResultDecimal(ctx, r);
  });
}

// tsql_divisor(x): the divisor of SQLite's own "/" or "%" (whole numbers, floats),
// refused when it is zero (8134) where SQLite would give NULL.
void FnDivisor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if ((type == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) ||
      (type == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0.0)) {
    return sqlite3_result_error(ctx, kDivideByZero, -1);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// tsql_store(x, table, column): x as the column stores it, for the values an INSERT or
// UPDATE writes: a decimal or money column takes the value rounded to its scale (half
// away from zero), as SQL Server converts on assignment; money past its range is
// refused (8115). Other columns take x unchanged (their affinity converts it). `column`
// is a name or a position (0 for the first); the column's type is looked up once per
// statement.
struct StoreAs {
  int scale = -1;  // -1: not a decimal column
  bool money = false;
  tsql::SqlType type;  // the column's declared type
  // Digits a value may have before its point (an undeclared precision: the most there is).
  int Whole() const { return (type.precision > 0 ? type.precision : 38) - scale; }
};

// Whether a plain decimal text ("-12.5"; no blanks, "+" or exponent) has at most
// `scale` places and `whole` digits before the point: a value its column keeps as it is.
bool PlainDecimalFits(std::string_view t, int scale, int whole) {
  auto digit = [&](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  size_t int_begin = i;
  while (digit(i)) ++i;
  const size_t int_end = i;
  size_t places = 0;
  if (i < t.size()) {
    if (t[i] != '.') return false;
    const size_t frac_begin = ++i;
    while (digit(i)) ++i;
    if (i != t.size()) return false;
    places = i - frac_begin;
  }
  if (int_end == int_begin && places == 0) return false;  // "", "-", "."
  while (int_begin < int_end && t[int_begin] == '0') ++int_begin;
  return static_cast<int>(int_end - int_begin) <= whole && static_cast<int>(places) <= scale;
}

// Whether a value needs no rounding and no range check to be stored in a decimal
// column: the common case, which then costs no conversion at all.
bool StoresAsItIs(sqlite3_value* v, const StoreAs& as) {
  const int whole = as.Whole();
  switch (sqlite3_value_type(v)) {
    case SQLITE_FLOAT:
      return RealFitsDecimal(sqlite3_value_double(v), as.scale, whole);
    case SQLITE_TEXT:
      return PlainDecimalFits(Text(v), as.scale, whole);
    default:
      return false;
  }
}

// RealFitsDecimal by the text itself.
bool RealTextFits(double value, int scale, int whole) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return r.ec == std::errc() &&
         PlainDecimalFits(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), scale, whole);
}

void FreeStoreAs(void* p) { delete static_cast<StoreAs*>(p); }

StoreAs LookUpStoreAs(sqlite3* db, std::string_view table, sqlite3_value* column) {
  std::string declared;
  std::string name(table);
  if (sqlite3_value_type(column) == SQLITE_INTEGER) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_xinfo(?1) WHERE cid = ?2", -1, &stmt,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(stmt, 2, sqlite3_value_int(column));
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (t) declared = t;
      }
    }
    sqlite3_finalize(stmt);
  } else {
    std::string col(Text(column));
    const char* type = nullptr;
    if (sqlite3_table_column_metadata(db, nullptr, name.c_str(), col.c_str(), &type, nullptr,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
        type) {
      declared = type;
    }
  }
  StoreAs as;
  tsql::SqlType t = tsql::ParseTypeName(declared);
  as.type = t;
  if (t.kind == tsql::TypeKind::kDecimal) as.scale = t.scale;
  if (t.kind == tsql::TypeKind::kMoney) {
    as.scale = 4;
    as.money = true;
  }
  return as;
}

void FnStore(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    int type = sqlite3_value_type(argv[0]);
    if (type != SQLITE_FLOAT && type != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
    auto* as = static_cast<StoreAs*>(sqlite3_get_auxdata(ctx, 2));
    if (as == nullptr) {
      as = new StoreAs(LookUpStoreAs(sqlite3_context_db_handle(ctx), Text(argv[1]), argv[2]));
      sqlite3_set_auxdata(ctx, 2, as, FreeStoreAs);
      as = static_cast<StoreAs*>(sqlite3_get_auxdata(ctx, 2));
      if (as == nullptr) return sqlite3_result_value(ctx, argv[0]);  // not kept: no memory
    }
    if (as->scale < 0) {
      // A whole-number column truncates a number with a fraction, as SQL Server converts
      // it (2.75 is stored as 2); a text that is no number is left to the column's check.
      if (as->type.IsWhole() && as->type.kind != tsql::TypeKind::kBit) {
        auto d = DecimalOf(argv[0]);
        Decimal whole = d ? d->Truncate(0) : Decimal();
        if (d && whole.Digits() <= 18)
          return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole.Mantissa()));
      }
      return sqlite3_result_value(ctx, argv[0]);
    }
    if (!as->money && StoresAsItIs(argv[0], *as)) return sqlite3_result_value(ctx, argv[0]);
    auto d = DecimalOf(argv[0]);
    if (!d) return sqlite3_result_value(ctx, argv[0]);  // the column's affinity decides
    if (as->money) return ResultDecimal(ctx, Decimal(tsql::MoneyOf(*d), 4));
    ResultDecimal(ctx, tsql::CheckPrecision(d->Round(as->scale), as->type));
  });
}

// tsql_compare(a, b): <0, 0 or >0 as a compares with b, for a comparison where a number
// meets a value whose type was not known: numbers (and decimal texts) by value, other
// texts as the TSQL collation orders them. NULL when either is NULL.
void FnCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      sqlite3_int64 a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
      return sqlite3_result_int(ctx, a < b ? -1 : a > b ? 1 : 0);
    }
    auto a = DecimalOf(argv[0]), b = DecimalOf(argv[1]);
    if (a && b) return sqlite3_result_int(ctx, Compare(*a, *b));
    sqlite3_result_int(ctx, CompareTsql(Text(argv[0]), Text(argv[1])));
  });
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view t = TrimTrailingBlanks(Text(argv[0]));
  int64_t n = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) ++n;
  sqlite3_result_int64(ctx, n);
}

// tsql_str(x, length, decimals): STR: x right-aligned in `length` characters with
// `decimals` places, fewer places where the whole part needs the room, and `length`
// asterisks where even the whole part does not fit.
void FnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  double v = sqlite3_value_double(argv[0]);
  int length = sqlite3_value_int(argv[1]);
  int decimals = std::clamp(sqlite3_value_int(argv[2]), 0, 16);
  if (length <= 0 || length > 8000) return sqlite3_result_null(ctx);
  char buf[400];
  for (int places = decimals; places >= 0; --places) {
    int n = std::snprintf(buf, sizeof buf, "%.*f", places, v);
    if (n > 0 && n <= length) {
      return ResultText(ctx, std::string(static_cast<size_t>(length - n), ' ') + buf);
    }
  }
  ResultText(ctx, std::string(static_cast<size_t>(length), '*'));
}

// tsql_reverse(x): the characters of x in reverse order.
void FnReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view t = Text(argv[0]);
  std::string out;
  out.reserve(t.size());
  size_t end = t.size();
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && (static_cast<unsigned char>(t[begin]) & 0xC0) == 0x80) --begin;
    out.append(t.substr(begin, end - begin));
    end = begin;
  }
  ResultText(ctx, out);
}

void FnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  auto needle = Folded(Text(argv[0]));
  auto hay = Folded(Text(argv[1]));
  int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  if (start < 1) start = 1;
  if (needle.empty()) return sqlite3_result_int64(ctx, 0);
  for (size_t i = static_cast<size_t>(start - 1); i + needle.size() <= hay.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + i))
      return sqlite3_result_int64(ctx, static_cast<int64_t>(i + 1));
  }
  sqlite3_result_int64(ctx, 0);
}

// tsql_replace(text, find, with): REPLACE as the TSQL collation compares: `find` is
// found whatever its letter case; what lies between the finds is kept as it is.
void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view text = Text(argv[0]);
  auto needle = Folded(Text(argv[1]));
  std::string_view with = Text(argv[2]);
  if (needle.empty()) return ResultText(ctx, std::string(text));
  // The text's characters, folded, with the byte where each begins.
  std::vector<uint32_t> hay;
  std::vector<size_t> at;
  for (size_t i = 0; i < text.size();) {
    at.push_back(i);
    hay.push_back(Fold(NextCodePoint(text, &i)));
  }
  at.push_back(text.size());
  std::string out;
  size_t copied = 0;  // characters
  for (size_t k = 0; k + needle.size() <= hay.size();) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(k))) {
      out.append(text.substr(at[copied], at[k] - at[copied]));
      out.append(with);
      k += needle.size();
      copied = k;
    } else {
      ++k;
    }
  }
  out.append(text.substr(at[copied]));
  ResultText(ctx, out);
}

// tsql_patindex(pattern, text): PATINDEX: where the first match of a LIKE pattern
// begins (from 1), 0 for none. A pattern that does not begin with % must match from the
// first character; one that does not end with % must match up to the last.
void FnPatIndex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  auto pattern = Folded(Text(argv[0]));
  auto text = Folded(Text(argv[1]));
  size_t lead = 0;
  while (lead < pattern.size() && pattern[lead] == '%') ++lead;
  size_t last = lead > 0 ? text.size() : 0;
  for (size_t k = 0; k <= last; ++k) {
    if (LikeMatch(pattern, lead, text, k, 0xFFFFFFFF))
      return sqlite3_result_int64(ctx, static_cast<int64_t>(k + 1));
  }
  sqlite3_result_int64(ctx, 0);
}

void FnRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view t = Text(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  std::vector<size_t> starts;
  for (size_t i = 0; i < t.size(); ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (n <= 0) return ResultText(ctx, "");
  if (static_cast<size_t>(n) >= starts.size()) return ResultText(ctx, std::string(t));
  ResultText(ctx, std::string(t.substr(starts[starts.size() - n])));
}

void FnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string unit(Text(argv[0]));
  int64_t n = sqlite3_value_int64(argv[1]);
  std::string out;
  for (int64_t i = 0; i < n && out.size() < 8000; ++i) out += unit;
  ResultText(ctx, out);
}

void FnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = sqlite3_value_int64(argv[0]);
  ResultText(ctx, std::string(n > 0 ? static_cast<size_t>(std::min<int64_t>(n, 8000)) : 0, ' '));
}

void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) != SQLITE_NULL) out += Text(argv[i]);
  ResultText(ctx, out);
}

void FnMath(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    auto op = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
    for (int i = 0; i < argc; ++i)
      if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    bool whole = sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER;
    double x = NumberOf(argv[0], "float");
    double r = 0;
    switch (op) {
      case 0:
        r = std::ceil(x);
        break;
      case 1:
        r = std::floor(x);
        break;
      case 2:
        r = x > 0 ? 1 : x < 0 ? -1 : 0;
        break;
      case 3:
        r = std::pow(x, NumberOf(argv[1], "float"));
        whole = false;
        break;
      case 4:
        r = std::sqrt(x);
        whole = false;
        break;
    }
    if (whole || op <= 2) {
      if (whole) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    }
    sqlite3_result_double(ctx, r);
  });
}

void FnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_int(ctx, 1);
  if (type != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, ParseNumberText(Text(argv[0])).has_value() ? 1 : 0);
}

void FnNewId(sqlite3_context* ctx, int, sqlite3_value**) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                static_cast<unsigned>(0x8000 | (b >> 48 & 0x3FFF)),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  ResultText(ctx, buf);
}

enum class Part {
  kYear,
  kQuarter,
  kMonth,
  kDay,
  kDayOfYear,
  kWeek,
  kWeekday,
  kHour,
  kMinute,
  kSecond
};

Part PartOf(std::string_view raw) {
  std::string p = Lower(raw);
  if (p == "year" || p == "yy" || p == "yyyy") return Part::kYear;
  if (p == "quarter" || p == "qq" || p == "q") return Part::kQuarter;
  if (p == "month" || p == "mm" || p == "m") return Part::kMonth;
  if (p == "day" || p == "dd" || p == "d") return Part::kDay;
  if (p == "dayofyear" || p == "dy" || p == "y") return Part::kDayOfYear;
  if (p == "week" || p == "wk" || p == "ww") return Part::kWeek;
  if (p == "weekday" || p == "dw" || p == "w") return Part::kWeekday;
  if (p == "hour" || p == "hh") return Part::kHour;
  if (p == "minute" || p == "mi" || p == "n") return Part::kMinute;
  if (p == "second" || p == "ss" || p == "s") return Part::kSecond;
  throw std::runtime_error("Invalid parameter 1 specified for date function: '" + std::string(raw) +
                           "'.");
}

void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    Part part = PartOf(Text(argv[0]));
    auto p = DateOf(argv[1]);
    if (!p) DateError(ctx);
    int64_t r = 0;
    double serial = ToSerial(*p);
    switch (part) {
      case Part::kYear:
        r = p->year;
        break;
      case Part::kQuarter:
        r = (p->month - 1) / 3 + 1;
        break;
      case Part::kMonth:
        r = p->month;
        break;
      case Part::kDay:
        r = p->day;
        break;
      case Part::kDayOfYear:
        r = static_cast<int64_t>(serial - DateSerial(p->year, 1, 1)) + 1;
        break;
      case Part::kWeek: {
        double jan1 = DateSerial(p->year, 1, 1);
        int jan1_dow = static_cast<int>(std::fmod(jan1 - 1 + 7000000, 7));  // 0 = Sunday
        r = (static_cast<int64_t>(serial - jan1) + jan1_dow) / 7 + 1;
        break;
      }
      case Part::kWeekday:
        r = static_cast<int64_t>(std::fmod(std::floor(serial) - 1 + 7000000, 7)) + 1;
        break;
      case Part::kHour:
        r = p->hour;
        break;
      case Part::kMinute:
        r = p->minute;
        break;
      case Part::kSecond:
        r = p->second;
        break;
    }
    sqlite3_result_int64(ctx, r);
  });
}

// tsql_datename(part, x): DATENAME of the month ("January") or the weekday ("Monday").
void FnDateName(sqlite3_context* ctx, int, sqlite3_value** argv) {
  static const char* kMonthNames[] = {"January", "February", "March",     "April",
                                      "May",     "June",     "July",      "August",
                                      "September", "October", "November", "December"};
  static const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto p = DateOf(argv[1]);
    if (!p) DateError(ctx);
    if (Text(argv[0]) == "month") return ResultText(ctx, kMonthNames[p->month - 1]);
    auto w = static_cast<int>(std::fmod(std::floor(ToSerial(*p)) - 1 + 7000000, 7));
    ResultText(ctx, kDayNames[w]);
  });
}

// tsql_isdate(x): 1 when x is a text that reads as a date, else 0.
void FnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, ParseDateParts(Text(argv[0])) ? 1 : 0);
}

void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
      return sqlite3_result_null(ctx);
    Part part = PartOf(Text(argv[0]));
    int64_t n = static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
    auto p = DateOf(argv[2]);
    if (!p) DateError(ctx);
    DateParts q = *p;
    auto add_months = [&](int64_t months) {
      int64_t total = q.year * 12LL + (q.month - 1) + months;
      q.year = static_cast<int>(total / 12);
      q.month = static_cast<int>(total % 12) + 1;
      static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      bool leap = (q.year % 4 == 0 && q.year % 100 != 0) || q.year % 400 == 0;
      int max = q.month == 2 ? (leap ? 29 : 28) : kDays[q.month - 1];
      if (q.day > max) q.day = max;
    };
    double seconds = 0;
    switch (part) {
      case Part::kYear:
        add_months(n * 12);
        break;
      case Part::kQuarter:
        add_months(n * 3);
        break;
      case Part::kMonth:
        add_months(n);
        break;
      case Part::kDay:
      case Part::kDayOfYear:
      case Part::kWeekday:
        seconds = n * 86400.0;
        break;
      case Part::kWeek:
        seconds = n * 7 * 86400.0;
        break;
      case Part::kHour:
        seconds = n * 3600.0;
        break;
      case Part::kMinute:
        seconds = n * 60.0;
        break;
      case Part::kSecond:
        seconds = static_cast<double>(n);
        break;
    }
    if (seconds != 0) q = FromSerial(ToSerial(q) + seconds / 86400.0);
    ResultText(ctx, FormatCanonical(q));
  });
}

void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
      return sqlite3_result_null(ctx);
    Part part = PartOf(Text(argv[0]));
    auto a = DateOf(argv[1]);
    auto b = DateOf(argv[2]);
    if (!a || !b) DateError(ctx);
    double da = std::floor(ToSerial(*a) + 1e-9), db = std::floor(ToSerial(*b) + 1e-9);
    // Boundaries crossed: the milliseconds never count toward a second.
    auto secs = [](DateParts p) {
      p.millisecond = 0;
      return static_cast<int64_t>(std::llround(ToSerial(p) * 86400.0));
    };
    int64_t r = 0;
    switch (part) {
      case Part::kYear:
        r = b->year - a->year;
        break;
      case Part::kQuarter:
        r = (b->year * 4 + (b->month - 1) / 3) - (a->year * 4 + (a->month - 1) / 3);
        break;
      case Part::kMonth:
        r = (b->year * 12 + b->month) - (a->year * 12 + a->month);
        break;
      case Part::kDay:
      case Part::kDayOfYear:
      case Part::kWeekday:
        r = static_cast<int64_t>(db - da);
        break;
      case Part::kWeek:
        r = static_cast<int64_t>(std::floor((db + 6) / 7) - std::floor((da + 6) / 7));
        break;
      case Part::kHour:
        r = secs(*b) / 3600 - secs(*a) / 3600;
        break;
      case Part::kMinute:
        r = secs(*b) / 60 - secs(*a) / 60;
        break;
      case Part::kSecond:
        r = secs(*b) - secs(*a);
        break;
    }
    sqlite3_result_int64(ctx, r);
  });
}

// ---- SUM and AVG ------------------------------------------------------------------

// tsql_sum(x) and tsql_avg(x): SUM and AVG with SQL Server's results where the type is
// only known from the values. Integers sum as integers (an INT column's AVG is the sum
// divided by the count, truncated toward zero, as an integer); with any other number
// among them (a decimal's text, a real taken at its 15-digit form) the sum is an exact
// decimal and the average that sum divided by the count. Texts that are not numbers and
// blobs are refused, as SQL Server refuses SUM and AVG of a text column. Both are also
// window functions. SQLite's aggregate context is only 8-byte aligned, so the 128-bit
// parts are kept as bytes and copied in and out.
struct SumState {
  unsigned char whole_sum[16];  // an __int128: no overflow before 2^64 values
  unsigned char exact_sum[16];  // the decimals' mantissa at exact_scale
  int64_t exact_scale;
  int64_t count;
  int64_t decimals;
};

__int128 Load(const unsigned char* bytes) {
  __int128 v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

void Store(unsigned char* bytes, __int128 v) { std::memcpy(bytes, &v, sizeof v); }

SumState* SumOf(sqlite3_context* ctx, bool make) {
  return static_cast<SumState*>(sqlite3_aggregate_context(ctx, make ? sizeof(SumState) : 0));
}

void SumAdd(sqlite3_context* ctx, sqlite3_value* v, int sign, const char* what) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return;
  std::optional<Decimal> exact;
  try {
    if (type != SQLITE_INTEGER) exact = DecimalOf(v);
  } catch (const ComError& e) {
    return sqlite3_result_error(ctx, e.Description().c_str(), -1);
  }
  if (type != SQLITE_INTEGER && !exact) {
    std::string message = std::string("Operand data type ") +
                          (type == SQLITE_TEXT ? "nvarchar" : "varbinary") + " is invalid for " +
                          what + " operator.";
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  SumState* s = SumOf(ctx, true);
  if (s == nullptr) return sqlite3_result_error_nomem(ctx);
  try {
    s->count += sign;
    if (type == SQLITE_INTEGER) {
      Store(s->whole_sum,
            Load(s->whole_sum) + sign * static_cast<__int128>(sqlite3_value_int64(v)));
      return;
    }
    Decimal sum = Decimal(Load(s->exact_sum), static_cast<int>(s->exact_scale)) +
                  (sign < 0 ? -*exact : *exact);
    Store(s->exact_sum, sum.Mantissa());
    s->exact_scale = sum.Scale();
    s->decimals += sign;
  } catch (const ComError& e) {
    sqlite3_result_error(ctx, e.Description().c_str(), -1);
  }
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], 1, "sum"); }
void SumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SumAdd(ctx, argv[0], -1, "sum");
}
void AvgStep(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], 1, "avg"); }
void AvgInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SumAdd(ctx, argv[0], -1, "avg");
}

// The whole sum and the decimal sum together.
Decimal TotalOf(const SumState& s) {
  return Decimal(Load(s.whole_sum), 0) +
         Decimal(Load(s.exact_sum), static_cast<int>(s.exact_scale));
}

void SumValue(sqlite3_context* ctx) {
  Guard(ctx, [&] {
    SumState* s = SumOf(ctx, false);
    if (s == nullptr || s->count == 0) return sqlite3_result_null(ctx);
    __int128 whole = Load(s->whole_sum);
    if (s->decimals == 0 && whole <= INT64_MAX && whole >= INT64_MIN) {
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
    }
    ResultDecimal(ctx, TotalOf(*s));
  });
}

void AvgValue(sqlite3_context* ctx) {
  Guard(ctx, [&] {
    SumState* s = SumOf(ctx, false);
    if (s == nullptr || s->count == 0) return sqlite3_result_null(ctx);
    if (s->decimals == 0) {
      // C++ division truncates toward zero, as SQL Server's does; the average of 64-bit
      // integers fits in one.
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(Load(s->whole_sum) / s->count));
    }
    ResultDecimal(ctx, TotalOf(*s) / Decimal::FromInt(s->count));
  });
}

// tsql_single(x): the value of a subquery used as a value, which must have at most one
// row: a second row is SQL Server's error 512. No rows give NULL.
struct Single {
  sqlite3_value* value;
  int64_t rows;
};

void SingleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
  if (s == nullptr) return sqlite3_result_error_nomem(ctx);
  if (++s->rows > 1) {
    return sqlite3_result_error(
        ctx,
        "Subquery returned more than 1 value. This is not permitted when the subquery follows "
        "=, !=, <, <= , >, >= or when the subquery is used as an expression.",
        -1);
  }
  s->value = sqlite3_value_dup(argv[0]);
}

void SingleFinal(sqlite3_context* ctx) {
  auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || s->value == nullptr) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, s->value);
  sqlite3_value_free(s->value);
  s->value = nullptr;
}

struct FunctionDef {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
  intptr_t data = 0;
};

}  // namespace

// Without printing the text where the answer is clear: "%.15g" rounds |value| to 15
// significant digits, a multiple of u = 10^(e-14) for the value's leading digit 10^e,
// and that has at most `scale` places exactly when |value| lies within u/2 of a
// multiple of 10^-scale. |value| * 10^scale is one rounding away from the exact
// product (an error below 0.22 of u/2 times 10^scale), so a distance from the nearest
// whole number below 0.7 of that half unit fits and one above 1.3 does not; the band
// between, the digits before the point near a power of ten, and values whose text
// takes an exponent go by the text.
bool RealFitsDecimal(double value, int scale, int whole) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double a = std::fabs(value);
  if (scale < 0 || scale > 15 || whole < 0 || !(a >= 2e-4 && a < 9.9e14))
    return RealTextFits(value, scale, whole);
  if (whole < 15) {
    if (a >= kTens[whole]) return false;
    if (a >= kTens[whole] * (1 - 1e-13)) return RealTextFits(value, scale, whole);
  }
  static constexpr double kTenths[] = {1e-4, 1e-3, 1e-2, 1e-1};
  auto power = [&](int k) { return k >= 0 ? kTens[k] : kTenths[k + 4]; };
  int e = -4;  // a lies in [10^e, 10^(e+1)); too near either end to tell: by the text
  while (e < 14 && a >= power(e + 1)) ++e;
  if (a < power(e) * (1 + 1e-13) || a > power(e + 1) * (1 - 1e-13))
    return RealTextFits(value, scale, whole);
  if (e - 14 >= -scale) return true;  // 15 digits reach no further than `scale` places
  const double x = a * kTens[scale];
  const double distance = std::fabs(x - std::nearbyint(x));
  const double half_unit = 0.5 / kTens[14 - e - scale];
  if (distance < 0.7 * half_unit) return true;
  if (distance > 1.3 * half_unit) return false;
  return RealTextFits(value, scale, whole);
}

// Whether a text is a number as SQLite writes one into a text column or the functions
// above give it: "-12", "0.5", "1.0e-05"; no blanks, no plus sign, no leading zeros. A
// text of that form where the types were unknown is taken for the number it shows.
bool IsNumberForm(std::string_view t) {
  size_t i = 0, n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n || t[i] < '0' || t[i] > '9') return false;
  if (t[i] == '0' && i + 1 < n && t[i + 1] >= '0' && t[i + 1] <= '9') return false;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
  if (i < n && t[i] == '.') {
    ++i;
    size_t b = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == b) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t b = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == b) return false;
  }
  return i == n;
}

int CompareTsql(std::string_view a, std::string_view b) {
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ca = Fold(NextCodePoint(a, &i));
    uint32_t cb = Fold(NextCodePoint(b, &j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::optional<std::string> CanonicalDate(std::string_view text) {
  auto p = ParseDateParts(text);
  if (!p) return std::nullopt;
  return FormatCanonical(*p);
}

std::string CanonicalDateFromSerial(double serial) { return FormatCanonical(FromSerial(serial)); }

std::string LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  DateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return FormatCanonical(p);
}

void RegisterTsqlFunctions(sqlite3* db) {
  sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, CollateTsql);
  sqlite3_create_collation(db, "TSQL_DECIMAL", SQLITE_UTF8, nullptr, CollateDecimal);
  RegisterDateCollation(db);
  // A Bloom filter in front of an automatic index hashes a number key as a number and
  // every text alike, so a decimal column's "0.0" would never meet the key 0 that the
  // column's affinity and collation find equal: a join with "FQty = 0" loses the row.
  // The filter only saves work, so it is turned off (the mask names what is disabled).
  constexpr int kBloomFilter = 0x00080000;
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter);
  static const FunctionDef kFunctions[] = {
      {"round", 1, FnRound, true},
      {"round", 2, FnRound, true},
      {"round", 3, FnRound, true},
      {"like", 2, FnLike, true},
      {"like", 3, FnLike, true},
      {"tsql_getdate", 0, FnGetDate, false},
      {"tsql_getutcdate", 0, FnGetUtcDate, false},
      {"tsql_datetime", 1, FnDateTime, true},
      {"tsql_date", 1, FnDate, true},
      {"tsql_datetime_check", 1, FnDateTimeCheck, true},
      {"tsql_decimal_check", 1, FnDecimalCheck, true},
      {"tsql_text", 4, FnText, true},
      {"tsql_decimal", 2, FnDecimal, true},
      {"tsql_money", 1, FnMoney, true},
      {"tsql_int", 1, FnInt, true},
      {"tsql_int", 2, FnInt, true},
      {"tsql_float", 1, FnFloat, true},
      {"tsql_num", 1, FnNum, true},
      {"tsql_len", 1, FnLen, true},
      {"tsql_add", 2, FnAdd, true},
      {"tsql_sub", 2, FnArith, true, '-'},
      {"tsql_sub", 3, FnArith, true, '-'},
      {"tsql_mul", 2, FnArith, true, '*'},
      {"tsql_mul", 3, FnArith, true, '*'},
      {"tsql_div", 2, FnArith, true, '/'},
      {"tsql_div", 3, FnArith, true, '/'},
      {"tsql_mod", 2, FnArith, true, '%'},
      {"tsql_mod", 3, FnArith, true, '%'},
      {"tsql_divisor", 1, FnDivisor, true},
      {"tsql_reverse", 1, FnReverse, true},
      {"tsql_str", 3, FnStr, true},
      {"tsql_money_text", 2, FnMoneyText, true},
      {"tsql_datename", 2, FnDateName, true},
      {"tsql_isdate", 1, FnIsDate, true},
      {"tsql_plus", 2, FnArith, true, '+'},
      {"tsql_plus", 3, FnArith, true, '+'},
      {"tsql_compare", 2, FnCompare, true},
      {"tsql_store", 3, FnStore, true},
      {"tsql_charindex", 2, FnCharIndex, true},
      {"tsql_charindex", 3, FnCharIndex, true},
      {"tsql_right", 2, FnRight, true},
      {"tsql_replace", 3, FnReplace, true},
      {"tsql_patindex", 2, FnPatIndex, true},
      {"tsql_replicate", 2, FnReplicate, true},
      {"tsql_space", 1, FnSpace, true},
      {"tsql_concat", -1, FnConcat, true},
      {"tsql_ceiling", 1, FnMath, true, 0},
      {"tsql_floor", 1, FnMath, true, 1},
      {"tsql_sign", 1, FnMath, true, 2},
      {"tsql_power", 2, FnMath, true, 3},
      {"tsql_sqrt", 1, FnMath, true, 4},
      {"tsql_isnumeric", 1, FnIsNumeric, true},
      {"tsql_newid", 0, FnNewId, false},
      {"tsql_datepart", 2, FnDatePart, true},
      {"tsql_dateadd", 3, FnDateAdd, true},
      {"tsql_datediff", 3, FnDateDiff, true},
  };
  for (const auto& f : kFunctions) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, f.name, f.args, flags, reinterpret_cast<void*>(f.data), f.fn,
                               nullptr, nullptr, nullptr);
  }
  sqlite3_create_window_function(db, "tsql_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 AvgStep, AvgValue, AvgValue, AvgInverse, nullptr);
  sqlite3_create_window_function(db, "tsql_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 SumStep, SumValue, SumValue, SumInverse, nullptr);
  sqlite3_create_function_v2(db, "tsql_single", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             nullptr, SingleStep, SingleFinal, nullptr);
}

}  // namespace rt::data::sqlite
