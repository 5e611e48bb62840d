/*
 * Checks and reads account set files and the connection strings of contexts for the stdcost tool.
 * A context's connection string comes from the parser (ConnectionStringOf), and EmbeddedFileOf and
 * ReadingContext both start from that context text. KindOfFile sorts a file using stat and header
 * reads only, and CheckAccountSetFile turns each kind but kAccountSet into a UsageError before it
 * adds the link and permission checks. Query opens, runs and closes a connection of its own on
 * each call, so calls share no connection state.
 */
#include "tools/stdcost/account_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/embedded_file.h"
#include "src/context/cparse.h"
#include "src/period/year_period.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/words.h"

namespace stdcost {

// Gives nullopt for any provider other than the two SQLite names, for an empty source, for
// ":memory:" and for a "file:" URI. "Data Source" is looked up first and "Database" only when it
// is absent.
std::optional<std::string> EmbeddedFileOf(const std::string& dsn) {
  auto options = rt::data::ConnectionString::Parse(ConnectionStringOf(dsn));
  const std::string provider = options.GetOr("Provider", "");
  if (!rt::SameText(provider, "SQLite") && !rt::SameText(provider, "SQLiteOLEDB"))
    return std::nullopt;
  auto source = options.Get("Data Source");
  if (!source) source = options.Get("Database");
  if (!source || source->empty() || *source == ":memory:" || source->rfind("file:", 0) == 0) {
    return std::nullopt;
  }
  return source;
}

uint32_t ApplicationIdOf(const std::string& file) {
  return rt::data::embedded::ApplicationIdOf(file);
}

// The order matters: a zero-byte file counts as kEmpty before the header check could call it
// foreign, and the table is looked for under both spellings of its name.
FileKind KindOfFile(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return FileKind::kMissing;
  if (!S_ISREG(st.st_mode)) return FileKind::kNotRegular;
  if (st.st_size == 0) return FileKind::kEmpty;
  if (!rt::data::embedded::IsDatabaseFile(file)) return FileKind::kForeign;
  return rt::data::embedded::HoldsTable(file, {"t_SystemProfile", "t_systemprofile"})
             ? FileKind::kAccountSet
             : FileKind::kSqlite;
}

void CheckAccountSetFile(const std::string& file) {
  struct stat st {};
  // Each case but kAccountSet throws, so control reaches the checks below only for a real account
  // set.
  switch (KindOfFile(file)) {
    case FileKind::kMissing:
      throw UsageError(
          TrFormat("there is no account set {} (stdcost --db FILE init makes one)", file));
    case FileKind::kNotRegular:
      throw UsageError(TrFormat("{} is not a file, so not an account set", file));
    case FileKind::kEmpty:
      throw UsageError(
          TrFormat("{} is an empty file, not an account set; it was left as it is "
                   "(stdcost --db FILE init makes an account set)",
                   file));
    case FileKind::kForeign:
      throw UsageError(TrFormat(
          "{} is not an SQLite database, so not an account set; it was left as it is", file));
    case FileKind::kSqlite:
      throw UsageError(
          TrFormat("{} is an SQLite database but not an account set (it has no "
                   "t_SystemProfile table); it was left as it is",
                   file));
    case FileKind::kAccountSet:
      break;
  }
  ::stat(file.c_str(), &st);
  if (st.st_nlink > 1) {
    throw UsageError(
        TrFormat("{} has {} names (hard links). SQLite keeps an account set's "
                 "write-ahead log by name, so work done through two names at once "
                 "is lost; the program opens only a file with one name. Make a "
                 "copy of its own (cp) or remove the other names",
                 file, st.st_nlink));
  }
  // Passing an error_code keeps absolute() from throwing, and the folder must be writable because
  // SQLite makes the -wal and -shm files beside the file.
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::absolute(file, ignored).parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    throw UsageError(
        TrFormat("the folder {0} of {1} cannot be written to, and SQLite keeps the "
                 "lock and log files of an account set beside it ({1}-wal, "
                 "{1}-shm), even to read it. Copy the account set to a folder you "
                 "can write to",
                 folder.string(), file));
  }
  if (::access(file.c_str(), W_OK) != 0) {
    throw UsageError(
        TrFormat("{} cannot be written to (its permissions), and SQLite needs to, "
                 "even to read it; copy it, or give write permission",
                 file));
  }
}

// Looks for the key "connectstring" without regard to case, only at the start or after ';' or a
// space. The loop bound leaves at least one character after the key. When no '=' follows, the scan
// goes on; when '=' is followed by something other than '{', the string comes back unchanged.
// Example: "ConnectString = {Provider=SQLite;…}" becomes "ConnectString =
// {Mode=Read;Provider=SQLite;…}".
std::string ReadingContext(const std::string& dsn) {
  static constexpr std::string_view kKey = "connectstring";
  for (size_t at = 0; at + kKey.size() < dsn.size(); ++at) {
    if (at > 0 && dsn[at - 1] != ';' && dsn[at - 1] != ' ') continue;
    if (!rt::SameText(std::string_view(dsn).substr(at, kKey.size()), kKey)) continue;
    size_t brace = at + kKey.size();
    while (brace < dsn.size() && dsn[brace] == ' ') ++brace;
    if (brace >= dsn.size() || dsn[brace] != '=') continue;
    ++brace;
    while (brace < dsn.size() && dsn[brace] == ' ') ++brace;
    if (brace >= dsn.size() || dsn[brace] != '{') return dsn;
    return dsn.substr(0, brace + 1) + "Mode=Read;" + dsn.substr(brace + 1);
  }
  return dsn;
}

std::string ConnectionStringOf(const std::string& dsn) {
  r7m::CParse parse;
  parse.ParseString(dsn);
  return parse.ConStr();
}

// The client-side cursor lets the rows be returned after the connection is closed. A timeout of 0
// lets a long query run without a limit.
std::shared_ptr<rt::data::Recordset> Query(const std::string& connection_string,
                                           const std::string& sql) {
  auto connection = rt::data::Connection::Create();
  connection->SetCursorLocation(rt::data::kUseClient);
  connection->SetCommandTimeout(0);
  connection->Open(connection_string);
  auto rows = connection->Execute(sql);
  connection->Close();
  return rows;
}

rt::Variant QueryValue(const std::string& connection_string, const std::string& sql) {
  auto rows = Query(connection_string, sql);
  // A statement that returns no open recordset, or one with no rows, gives an Empty Variant rather
  // than an error.
  if (!rows || rows->State() != rt::data::kStateOpen || rows->IsEOF()) return rt::Variant();
  return rows->FieldValue(rt::Variant(int32_t{0}));
}

rt::Variant ProfileValue(const std::string& dsn, const std::string& category,
                         const std::string& key) {
  r7m::CMStdCostPublic service;
  return service.GetSystemProfile(dsn, category, key);
}

std::string Period::Text() const { return r7m::YearPeriodText(year, period); }

Period CurrentStdCostPeriod(const std::string& dsn) {
  // A conversion failure is thrown again with the same error number and the source "stdcost", and
  // its message shows the stored value through DisplayText.
  auto whole = [&](const char* key) {
    rt::Variant value = ProfileValue(dsn, "StdCost", key);
    try {
      return value.ToLong();
    } catch (const rt::ComError& e) {
      throw rt::ComError(e.Number(), "stdcost",
                         std::string("The profile entry StdCost ") + key +
                             " holds no whole number ('" + DisplayText(value) +
                             "'); set-period makes a period current again");
    }
  };
  Period p;
  p.year = whole("CurrentYear");
  p.period = whole("CurrentPeriod");
  return p;
}

std::string DisplayText(const rt::Variant& value) {
  // Null is tested before Empty so that each prints its own text, and a value that cannot become
  // text is shown as "?" instead of throwing.
  if (value.IsNull()) return "NULL";
  if (value.IsEmpty()) return "";
  if (value.IsDate()) {
    double serial = value.ToDateSerial();
    std::string text = rt::DateToText(serial);
    return text;
  }
  try {
    return value.ToString();
  } catch (const rt::ComError&) {
    return "?";
  }
}

}  // namespace stdcost
