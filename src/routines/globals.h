// The module Globals: general helper routines of the standard-cost library —
// account and item-detail lookups, stored-procedure calls and record containers,
// security calls, a process-wide profile cache, formatted local texts, and small
// text, number and date routines. None of the library's public operations calls
// them; they are offered to the module's own operations and to callers in the
// process.
//
// Errors: unless a routine says otherwise, failures (of the data access layer, of
// outside components, of conversions) pass to the caller unchanged as rt::ComError.
// Thread safety: the routines keep no state of their own, except the profile cache,
// which lives in the host's shared property cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com/variant.h"

namespace r7m::globals {

// ---- Text, number and date routines ----------------------------------------------

// Splits "YYYY.PP" into `year` and `period`. An empty text changes nothing. Raises 9
// when the text holds no "." (the period part is missing) and 13 when a part is not
// a number; the year is written before the period is read.
void SplitYearPeriod(std::string_view text, int32_t* year, int32_t* period);
// The part after the last "."; `head` receives the part before it. Without a "."
// the whole text comes back and `head` is empty.
std::string SplitAtLastDot(std::string_view text, std::string* head);
// Splits `text` at `delimiter` (converted to text), each item trimmed of spaces.
// Scanning resumes after the first character of the delimiter, so a delimiter of
// several characters leaves the rest of it at the start of the next item; empty
// items between two delimiters are kept, an empty rest at the end is not.
std::vector<std::string> SplitToCollection(std::string_view text, const rt::Variant& delimiter);
// The text with every "'" doubled, for use inside quoted SQL literals.
std::string DoubleQuotes(std::string_view text);
// The value of `key` in a ";"-separated list of key=value pairs: the first place
// where the key followed by "=" occurs (letter case ignored, also inside a longer
// key), up to the next ";". Empty text when not found. Never raises.
std::string GetConnectPart(std::string_view text, std::string_view key);
// True when `code` is made only of A-Z, 0-9 and, when `underscore_ok`, "_"; False
// for "0", and for a code longer than `max_length` when that is above 0. The empty
// text is valid.
bool IsValidCode(std::string_view code, int32_t max_length, bool underscore_ok);
// The currency value rounded to `digits` places, halves to the even neighbour.
// Raises 5 for negative digits.
rt::CurrencyValue RoundCurrency(rt::CurrencyValue value, int32_t digits);
// True when the value written as text (at most 15 significant digits) and read
// back is not the same value.
bool LosesPrecisionAsText(double value);
// Grows `capacity` to hold `needed` items: by at least needed/8, clamped to 4..1024.
void GrowCapacity(int32_t needed, int32_t* capacity);
// The date of a period from a period table of "MMDD" groups, one per period of a
// year; period numbers beyond `periods_per_year` run into the following years.
// Returns a date serial. Raises 5, 13 or 11 when the table is too short, not
// digits, or `periods_per_year` is 0.
double PeriodTableDate(int32_t year, std::string_view period_table, int32_t periods_per_year,
                       int32_t period_number);
// Whole years from `from` to `to` (date serials) counted on the anniversaries of
// `from`; going back, every started year counts (one day back gives -1).
int32_t YearsBetween(double from, double to);

}  // namespace r7m::globals
