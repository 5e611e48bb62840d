// Small text helpers shared by the routine modules: counting and cutting UTF-8 text
// by characters, as the automation runtime's Len/Mid count them, and the guards
// that every routine applies before it splices a value into SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace r7m::routines {

// Characters (code points) of a UTF-8 text.
int32_t CharCount(std::string_view text);
// Mid(text, start, length) counted in characters, start from 1. Raises 5 when
// start is below 1 or length is negative, as Mid does; past the end gives "".
std::string MidChars(std::string_view text, int32_t start, int32_t length);
// The text without leading and trailing spaces (spaces only, as Trim).
std::string TrimSpaces(std::string_view text);

// Raises 5 with `source` unless `name` is a table name in a form SQL Server allows
// (toolkit::IsSqlName). Table names reach these routines from callers and are placed
// into SQL text as they are, so this is the only thing that stands between a caller's
// text and the statement.
void RequireTableName(std::string_view name, const std::string& source);
// The text with every "'" doubled, to stand between quotes in a SQL literal.
std::string QuoteDoubled(std::string_view text);

}  // namespace r7m::routines
