// T-SQL value semantics shared by every engine's translation: the one canonical
// text of a date ('YYYY-MM-DD HH:MM:SS', '.fff' after it when there are milliseconds),
// rounding as SQL Server rounds a decimal, and the conversion of a value assigned to a
// variable of a declared type.
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/com/decimal.h"
#include "runtime/tsql/backend.h"
#include "runtime/tsql/types.h"

namespace rt::tsql {

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Reads "YYYY-MM-DD", "YYYY/MM/DD", "YYYY.MM.DD", "YYYYMMDD", each optionally with
// " HH:MM[:SS[.fffffff]]" (or "T"); the fraction is kept to the nearest millisecond.
// nullopt when the text is not a valid date.
std::optional<DateParts> ParseDateText(std::string_view text);
// 'YYYY-MM-DD HH:MM:SS', or 'YYYY-MM-DD HH:MM:SS.fff' when the milliseconds are not
// zero: a whole second keeps the form dates were always stored in, and texts of one
// engine's column still sort as the dates do.
std::string CanonicalDateText(const DateParts& parts);
// The canonical text when `text` is a date in one of the forms above.
std::optional<std::string> CanonicalDate(std::string_view text);
// True for the literal forms that the generators normalise: 'YYYY-MM-DD' and
// 'YYYY-MM-DD HH:MM[:SS[.fff]]'.
bool LooksLikeDateLiteral(std::string_view text);
// Days since 1899-12-30 (the automation date serial) of canonical parts, and back
// (to the nearest millisecond).
double DateSerialOf(const DateParts& parts);
DateParts DatePartsOf(double serial);

// Rounds `value` as SQL Server rounds a decimal: the double is first taken at its
// 15-significant-digit form, then rounded half away from zero (or truncated) to
// `digits` places (negative digits round to tens, hundreds...).
double RoundLikeDecimal(double value, int digits, bool truncate = false);

// Money, SQL Server's 8-byte currency, in ten-thousandths (the automation Currency's
// scaled integer). Each raises ComError 8115 for a value outside
// -922337203685477.5808 .. 922337203685477.5807 rather than letting it wrap.
// A decimal rounds to 4 places, halves away from zero.
int64_t MoneyOf(const Decimal& value);
int64_t MoneyOf(int64_t whole);
// `value` itself when a DECIMAL(p,s) of `type` holds it (at most p-s digits before its
// point; any value for another type or an undeclared precision); raises 8115 otherwise.
Decimal CheckPrecision(const Decimal& value, const SqlType& type);
// A double, as SQLite holds money. No double lies closer to either end of the range than
// the one each end is stored as (922337203685477.625 and its negative), so those two
// stand for the ends and read back exactly; past them is overflow. Beyond 2^53
// ten-thousandths the double is taken at its shortest text, the decimal it was made from.
int64_t MoneyOf(double value);
// CAST(x AS MONEY) of a double: `value` rounded to 4 places as a decimal would be (see
// RoundLikeDecimal), or kept as it is from 1e14 up, where its 15-digit form has no
// decimals left and could step past the end of the range. Raises 8115 as MoneyOf.
double RoundMoney(double value);

// Reads a number written as text (blanks around allowed).
std::optional<double> ParseNumberText(std::string_view text);

// The value converted for a variable or parameter of `type`, as SQL Server converts
// on assignment: whole numbers truncate, decimals round to their scale, texts are
// cut to their length, dates take the canonical text (a DATE its day's midnight).
// Raises ComError (245, 8114, 241) for a text that does not convert.
Value CoerceValue(const Value& value, const SqlType& type);

// Text of a value as T-SQL shows it in a message (PRINT, RAISERROR).
std::string ValueText(const Value& value);

}  // namespace rt::tsql
