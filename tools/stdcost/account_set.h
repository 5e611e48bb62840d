// The program's own reads of an account set, around the library's operations: the
// connection string inside a context, queries whose rows the program shows, and the
// current standard-cost period. Inside a host transaction they see the
// transaction's work (a dry run shows what the operation made before it is rolled
// back).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"

namespace stdcost {

// The embedded account set file a context names (Provider SQLite), or nullopt for a
// server database.
std::optional<std::string> EmbeddedFileOf(const std::string& dsn);

// Looks at `file` before anything opens it for writing and raises UsageError, with
// the reason, unless it is an account set the program may open: a regular file with
// one name (SQLite keeps its write-ahead log by name, so two names used at once lose
// committed work), an SQLite database holding the suite's tables, in a folder where
// SQLite can keep its side files. Reads the file only; makes and changes nothing.
void CheckAccountSetFile(const std::string& file);

// What `file` is, as far as the checks above can tell without opening it for
// writing.
enum class FileKind { kMissing, kNotRegular, kEmpty, kForeign, kSqlite, kAccountSet };
FileKind KindOfFile(const std::string& file);

// The SQLite application id in the header of `file`, or 0.
uint32_t ApplicationIdOf(const std::string& file);

// The context property string `dsn` with "Mode=Read" first in its connection string,
// so that every connection made with it only reads. A context whose connection string
// is not braced is given back as it is.
std::string ReadingContext(const std::string& dsn);

// "ConnectString" of the context property string. Raises the parser's errors.
std::string ConnectionStringOf(const std::string& dsn);

// Runs `sql` (T-SQL) on a connection of its own with client-side rows, and gives
// them. Raises ComError.
std::shared_ptr<rt::data::Recordset> Query(const std::string& connection_string,
                                           const std::string& sql);

// The first column of the first row of `sql`, or Empty when there is no row.
rt::Variant QueryValue(const std::string& connection_string, const std::string& sql);

// A profile value as the library's own GetSystemProfile gives it.
rt::Variant ProfileValue(const std::string& dsn, const std::string& category,
                         const std::string& key);

struct Period {
  int32_t year = 0;
  int32_t period = 0;
  std::string Text() const;  // the year-period text, "2011.09"
};

// The current standard-cost period ("StdCost" "CurrentYear"/"CurrentPeriod").
// Raises 13 (source "stdcost") when the profile holds no whole numbers there.
Period CurrentStdCostPeriod(const std::string& dsn);

// The text of a value for the readable output: numbers as the engine gave them,
// Null as "NULL", dates as "YYYY-MM-DD" (with the time when it is not midnight).
std::string DisplayText(const rt::Variant& value);

}  // namespace stdcost
