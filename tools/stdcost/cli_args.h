// The program's global options and the context property string they stand for.
//
//   stdcost [--dsn TEXT | --db FILE [--lang chs|cht|en]] [--json] COMMAND [ARG...]
//
// Everything after COMMAND belongs to the command, untouched, so that arguments
// such as a negative JSON number are never taken for options.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace stdcost {

// A mistake in how the program was called: reported on stderr, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlobalOptions {
  std::optional<std::string> dsn;  // --dsn TEXT
  std::optional<std::string> db;   // --db FILE
  std::string lang = "chs";        // --lang, only with --db
  bool json = false;               // --json
  bool trace_sql = false;          // --trace-sql: every batch on stderr with its time
  bool dry_run = false;            // --dry-run: writing commands roll back (also after COMMAND)
  bool version = false;            // --version
  bool help = false;               // --help / -h
};

struct CommandLine {
  GlobalOptions options;
  std::string command;  // empty when none was given
  std::vector<std::string> args;
};

// Splits argv into global options, the command and its arguments. Beside the
// documented form, --trace-sql and --dry-run may stand before COMMAND. Raises
// UsageError for an unknown option, a missing value, --dsn with --db, --lang
// without --db or a language other than chs, cht and en.
CommandLine ParseCommandLine(int argc, char** argv);

// The context property string of the options: --dsn as given, or for --db FILE
//   ConnectString={Provider=SQLite;Data Source=FILE};DBMS Name=SQLite;
//   DBMS Version=<SQLite library version>;LANGUAGE=<lang>;UserName=admin;
//   UserID=16394;AcctType=GY
// (one line). nullopt when neither option was given.
std::optional<std::string> ContextString(const GlobalOptions& options);

// The --db form above for `file` and `lang`. Raises UsageError when the file name
// holds "}", which would end the braced connection string early.
std::string EmbeddedContextString(const std::string& file, const std::string& lang);

// One line of usage text for the global form.
const char* UsageLine();

}  // namespace stdcost
