// The one check of names that callers hand the library and that it writes into SQL
// text as they stand (table and column names of the bill checks and the record
// command toolkit). A name passes only in a form SQL Server reads as one name and
// nothing more, so a name can never end a statement and begin another.
#pragma once

#include <string_view>

namespace r7m::toolkit {

// What a caller's name may be at one place in a statement.
enum class SqlNameKind {
  kColumn,  // one part
  kTable,   // one to four parts separated by "." (server.database.schema.object),
            // or a one-part temporary table "#name" / "##name"
};

// True when `name` is a `kind` name in a form SQL Server allows:
//  - a regular identifier part: an ASCII letter or "_", then letters, digits, "_", "@",
//    "$" or "#";
//  - a delimited part: "[...]" with every "]" inside doubled, or "\"...\"" with every
//    '"' inside doubled; its text non-empty, well-formed UTF-8, without control
//    characters;
//  - every part at most 128 characters (code points, delimiters and doubling not
//    counted); no blanks around the dots, no empty part.
// Anything else (spaces, quotes, semicolons, comments, an unclosed delimiter) is refused.
bool IsSqlName(std::string_view name, SqlNameKind kind);

}  // namespace r7m::toolkit
