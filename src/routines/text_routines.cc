// Text, number and date routines of Globals: pure functions of their arguments.
#include <algorithm>
#include <climits>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "src/routines/globals.h"
#include "src/routines/text_util.h"

namespace r7m::globals {
namespace {

using routines::CharCount;
using routines::MidChars;
using routines::TrimSpaces;

// InStr of the automation runtime with binary comparison, as a byte offset from 0:
// an empty text holds nothing, an empty pattern is found at the start.
size_t InStr(std::string_view text, std::string_view pattern) {
  // An empty text gives npos even for an empty pattern, where find alone would give 0; for any
  // other text an empty pattern is found at 0.
  if (text.empty()) return std::string_view::npos;
  return text.find(pattern);
}

size_t FindNoCase(std::string_view text, std::string_view pattern) {
  // A pattern longer than the text cannot match, so the lower-casing is skipped; otherwise both
  // texts are lower-cased with rt::Lower and searched.
  if (pattern.size() > text.size()) return std::string_view::npos;
  return rt::Lower(text).find(rt::Lower(pattern));
}

// DateSerial of the automation runtime: a month or day outside its range rolls
// into the neighbouring months and years.
double RollingDateSerial(int64_t year, int64_t month, int64_t day) {
  int64_t m0 = month - 1;
  // Floor division of the zero-based month by 12: month 0 gives m0 -1, a shift of -1 and m 12
  // (December of the year before); month 14 gives m0 13, a shift of 1 and m 2.
  int64_t year_shift = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  int64_t m = m0 - year_shift * 12 + 1;
  // The day is added as days to the first of the month, so day 0 is the last day of the month
  // before and day 32 runs into the next month.
  return rt::DateSerial(static_cast<int>(year + year_shift), static_cast<int>(m), 1) +
         static_cast<double>(day - 1);
}

// Two characters that must both be ASCII digits.
int32_t TwoDigits(std::string_view text) {
  // Anything but exactly two ASCII digits, including a short piece cut from the end of the table,
  // raises Type mismatch.
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
    throw rt::ComError(rt::kErrTypeMismatch, "", "Type mismatch");
  }
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

void SplitYearPeriod(std::string_view text, int32_t* year, int32_t* period) {
  // An empty text leaves *year and *period as they were.
  if (text.empty()) return;
  // At most three parts: anything after a second "." stays in the third.
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  while (parts.size() < 2) {
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    parts.push_back(rest.substr(0, dot));
    rest.remove_prefix(dot + 1);
  }
  parts.push_back(rest);
  *year = rt::Variant(parts[0]).ToLong();
  // *year is already written here, so a text without "." sets *year and then raises Subscript out
  // of range with *period untouched; "2011.03" gives year 2011 and period 3.
  if (parts.size() < 2) {
    throw rt::ComError(rt::kErrSubscript, "", "Subscript out of range");
  }
  *period = rt::Variant(parts[1]).ToLong();
}

std::string SplitAtLastDot(std::string_view text, std::string* head) {
  // The split is at the last dot: "a.b.c" sets head to "a.b" and returns "c"; with no dot the head
  // is cleared and the whole text is returned.
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    head->clear();
    return std::string(text);
  }
  *head = std::string(text.substr(0, dot));
  return std::string(text.substr(dot + 1));
}

std::vector<std::string> SplitToCollection(std::string_view text, const rt::Variant& delimiter) {
  const std::string delim = delimiter.ToString();
  std::vector<std::string> items;
  // The text is trimmed first, and the remaining tail again after every cut, so spaces around
  // items and around delimiters are dropped.
  std::string rest = TrimSpaces(text);
  for (size_t pos = InStr(rest, delim); pos != std::string::npos; pos = InStr(rest, delim)) {
    items.push_back(TrimSpaces(std::string_view(rest).substr(0, pos)));
    // Only the delimiter's first character is skipped: a whole character, all the
    // bytes of its UTF-8 form ("，" is three).
    const auto lead = static_cast<unsigned char>(rest[pos]);
    const size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t next = std::min(rest.size(), pos + width);
    rest = TrimSpaces(std::string_view(rest).substr(next));
  }
  // A trailing delimiter adds no empty item ("a, b," gives "a" and "b"), while a leading one gives
  // an empty first item.
  if (!rest.empty()) items.push_back(rest);
  return items;
}

std::string DoubleQuotes(std::string_view text) { return routines::QuoteDoubled(text); }

std::string GetConnectPart(std::string_view text, std::string_view key) {
  try {
    std::string all(text);
    // A closing ";" is added so the last entry ends at a ";" too: "A=1;B=2" with key "B" returns
    // "2".
    if (all.empty() || all.back() != ';') all += ';';
    std::string pattern = std::string(key) + "=";
    // The key is matched without regard to case, so "data source" finds "Data Source=x".
    size_t start = FindNoCase(all, pattern);
    if (start == std::string::npos) return "";
    size_t end = all.find(';', start);
    if (end == std::string::npos) return "";
    std::string part = all.substr(start, end - start);
    // The part starts at the key, so the key and "=" are cut off; the value is returned untrimmed.
    return part.substr(std::min(part.size(), pattern.size()));
  } catch (...) {
    return "";
  }
}

bool IsValidCode(std::string_view code, int32_t max_length, bool underscore_ok) {
  // The single text "0" is refused before any other check; an empty text passes every check and
  // counts as valid.
  if (code == "0") return false;
  // A max_length of 0 or below means no limit; the length is counted in characters.
  if (max_length > 0 && CharCount(code) > max_length) return false;
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (underscore_ok && c == '_');
    if (!ok) return false;  // lower case and every non-ASCII byte land here
  }
  return true;
}

rt::CurrencyValue RoundCurrency(rt::CurrencyValue value, int32_t digits) {
  if (digits < 0) {
    throw rt::ComError(rt::kErrInvalidProcCall, "", "Invalid procedure call or argument");
  }
  // Currency carries four decimals, so four or more digits leave the value unchanged.
  if (digits >= 4) return value;
  // Halves round to even: with 2 digits, 1.125 gives 1.12 and 1.135 gives 1.14.
  rt::Decimal rounded = rt::Decimal(value.scaled, 4).Round(digits, /*half_even=*/true);
  __int128 m = rounded.Mantissa();
  // The rounded decimal can carry fewer than four places, so its mantissa is scaled back to four:
  // 1.12 (mantissa 112, scale 2) becomes 11200.
  for (int s = rounded.Scale(); s < 4; ++s) m *= 10;
  return rt::CurrencyValue{static_cast<int64_t>(m)};
}

bool LosesPrecisionAsText(double value) {
  // True when the value's text form does not parse back to the same double, or does not parse at
  // all.
  auto back = rt::ParseNumber(rt::DoubleToText(value));
  return !back.has_value() || *back != value;
}

void GrowCapacity(int32_t needed, int32_t* capacity) {
  if (*capacity >= needed) return;
  // Growth is an eighth of the need, at least 4 and at most 1024: a need of 100 with capacity 90
  // gives step 12 and capacity 102, and the result is capped at INT32_MAX.
  int64_t step = std::clamp<int64_t>(needed / 8, 4, 1024);
  int64_t grown = std::max<int64_t>(needed, static_cast<int64_t>(*capacity) + step);
  *capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
}

double PeriodTableDate(int32_t year, std::string_view period_table, int32_t periods_per_year,
                       int32_t period_number) {
  // A zero count raises Division by zero (11) before any arithmetic.
  if (periods_per_year == 0) throw rt::ComError(11, "", "Division by zero");
  int64_t n = static_cast<int64_t>(period_number) - 1;
  int64_t g = n % periods_per_year + 1;  // truncating, as Mod: period 0 gives g 0
  // Each period takes four characters of the table, month then day, so period g starts at
  // character 4g-3: with 12 periods a year, period 14 gives n 13, g 2, start 5, and the year plus
  // 1.
  int64_t start = 4 * g - 3;
  // A start below 1, from period 0 or a negative remainder, raises 5 before MidChars is reached.
  if (start < 1 || start > INT32_MAX) {
    throw rt::ComError(rt::kErrInvalidProcCall, "", "Invalid procedure call or argument");
  }
  int32_t month = TwoDigits(MidChars(period_table, static_cast<int32_t>(start), 2));
  int32_t day = TwoDigits(MidChars(period_table, static_cast<int32_t>(start + 2), 2));
  return RollingDateSerial(year + n / periods_per_year, month, day);
}

int32_t YearsBetween(double from, double to) {
  int y, m, d, hh, mm, ss;
  rt::SplitDate(from, &y, &m, &d, &hh, &mm, &ss);
  int32_t steps = 0;
  double date = from;
  // Counts anniversaries of from's month and day: it steps up until the anniversary reaches or
  // passes to, then steps back one if it passed it, so 2010-03-15 to 2013-03-14 gives 2.
  if (to > date) {
    while (to > date) {
      ++steps;
      date = RollingDateSerial(y + steps, m, d);
    }
    if (date > to) --steps;
  } else {
    while (to < date) {
      --steps;
      date = RollingDateSerial(y + steps, m, d);
    }
  }
  return steps;
}

}  // namespace r7m::globals
