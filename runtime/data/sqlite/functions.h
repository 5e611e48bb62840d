// The functions and the collation that give SQLite the T-SQL meanings the library
// relies on: the TSQL collation (letter case and trailing blanks ignored), ROUND
// halving away from zero on the value's 15-digit form, a case-insensitive LIKE with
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

// Compares two texts as the TSQL collation does (<0, 0, >0).
int CompareTsql(std::string_view a, std::string_view b);

}  // namespace rt::data::sqlite
