// The functions and the collations that give SQLite the T-SQL meanings the library
// relies on: the TSQL collation (letter case and trailing blanks ignored), exact
// decimals (the TSQL_DECIMAL collation that orders decimal columns' texts by value,
// arithmetic, SUM and AVG on rt::Decimal), ROUND halving away from zero on the exact
// value, a case-insensitive LIKE with
// T-SQL patterns, canonical dates ('YYYY-MM-DD HH:MM:SS[.fff]'), the conversions of
// CAST and CONVERT and an AVG that keeps whole numbers whole. The generator for
// SQLite names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace rt::data::sqlite {

// Registers every function and the collation on one connection.
void RegisterTsqlFunctions(sqlite3* db);

// The canonical text of a date written in any accepted form ("YYYY-MM-DD",
// "YYYY/MM/DD", "YYYYMMDD", with " HH:MM[:SS[.fff]]" or "T"), or nullopt. Milliseconds
// are kept.
std::optional<std::string> CanonicalDate(std::string_view text);
// The canonical text of a date serial (days since 1899-12-30).
std::string CanonicalDateFromSerial(double serial);
// The local date and time now, canonical.
std::string LocalNow();

// Whether a text is a number as SQLite writes one into a text column or the decimal
// functions give it: "-12", "0.5", "1.0e-05"; no blanks, no plus sign, no leading zeros.
bool IsNumberForm(std::string_view text);

// Whether the text SQLite stores for the real `value` ("%.15g") is a plain decimal of
// at most `scale` places and `whole` digits before the point: a value that a decimal
// column of that scale and precision keeps as it is (the store function's test).
bool RealFitsDecimal(double value, int scale, int whole);

// Compares two texts as the TSQL collation does (<0, 0, >0).
int CompareTsql(std::string_view a, std::string_view b);

}  // namespace rt::data::sqlite
