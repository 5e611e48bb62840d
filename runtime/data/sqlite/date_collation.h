// The TSQL_DATETIME collation: how an account set's date columns compare on SQLite.
//
// Dates are stored as text. The library writes one canonical form, 'YYYY-MM-DD
// HH:MM:SS' ('.fff' after it when there are milliseconds), whose bytes sort as the
// dates do. Another client writes what it likes: SQLite's own date functions and most
// import scripts give '2026-04-01', '2026-04-01T10:00' or '2026-04-01 10:00:00.5', and
// byte by byte '2026-04-01' sorts before '2026-04-01 00:00:00', so a bill of that day
// would fall inside a period that ends the day before. The collation compares the
// dates such texts stand for: every form the library reads as a date (date alone;
// 'T' or blank before the time; with or without seconds and a fraction, which counts
// to the nearest millisecond, as the library reads it) compares by its date and time,
// so '2026-04-01' = '2026-04-01 00:00:00' < '2026-04-01T10:00'. A text that is no such
// date (a time zone suffix, a typing error) sorts after every date, byte by byte among
// its kind, so the order stays total and an index stays valid.
//
// Date columns are declared "DATETIME COLLATE TSQL_DATETIME"; a comparison of such a
// column with a literal, a parameter or another date column uses the column's
// collation, and the column's index serves ranges (BETWEEN, <, >=) as before.
// Thread safety: pure functions.
#pragma once

#include <string_view>

struct sqlite3;

namespace rt::data::sqlite {

inline constexpr char kDateCollation[] = "TSQL_DATETIME";

// Compares two texts as the TSQL_DATETIME collation does (<0, 0, >0).
int CompareDateTexts(std::string_view a, std::string_view b);

// Registers the collation on one connection (the library's own and, through the
// loadable extension, an ordinary client's).
void RegisterDateCollation(sqlite3* db);

}  // namespace rt::data::sqlite
