// The program's global options and the context property string they stand for.
//
//   stdcost [--dsn TEXT | --dsn-file FILE | --db FILE] [--lang chs|cht|en]
//           [--json | --csv] COMMAND [ARG...]
//
// The options are one table (GlobalOptionTable), from which the parser (CLI11), the
// usage text, the manual page and the shell completion are all made.
//
// Global options may also follow COMMAND: a word after it that is exactly one of
// them (or "--name=VALUE") is taken as one, everything else belongs to the command
// untouched, so arguments such as a negative JSON number are never taken for
// options. After "--" every word belongs to the command.
//
// The connection text can stay off the command line: --dsn-file FILE (a file only
// its owner may read; "-" is standard input) or the environment variable
// STDCOST_DSN, used when no --dsn, --dsn-file or --db is given.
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
  std::optional<std::string> dsn;  // --dsn TEXT, or read from --dsn-file / STDCOST_DSN
  std::optional<std::string> db;   // --db FILE
  std::string lang = "chs";        // --lang: with --db, or a bare connection string
  bool lang_given = false;
  bool json = false;       // --json
  bool csv = false;        // --csv: tables as comma-separated values
  bool trace_sql = false;  // --trace-sql: every batch on stderr with its time
  bool dry_run = false;    // --dry-run: writing commands roll back (also after COMMAND)
  bool no_changes = false;  // --no-changes: writing commands neither count nor report changes
  bool yes = false;        // --yes: destructive commands go ahead without asking
  bool version = false;    // --version
  bool help = false;       // --help / -h
};

struct CommandLine {
  GlobalOptions options;
  std::string command;  // empty when none was given
  std::vector<std::string> args;
};

// The environment variable that may hold the connection text.
inline constexpr char kDsnVariable[] = "STDCOST_DSN";

// One global option: its name (and short name), the name of its value (nullptr for a
// flag), its help (lines after the first start with the column of the text), and
// whether it is also taken after COMMAND.
struct GlobalOptionInfo {
  const char* name;
  const char* short_name;  // "-h" or nullptr
  const char* value;
  const char* help;
  bool after_command;
};

// Every global option, in the order the usage text lists them.
const std::vector<GlobalOptionInfo>& GlobalOptionTable();

// Splits argv into global options, the command and its arguments (see above); reads
// --dsn-file and STDCOST_DSN. Raises UsageError for an unknown option before
// COMMAND, a missing value, more than one of --dsn, --dsn-file and --db, --lang
// without a connection, a language other than chs, cht and en, --json with --csv,
// and a --dsn-file that others may read, that cannot be read or is empty.
CommandLine ParseCommandLine(int argc, char** argv);

// The connection text of a --dsn-file: the file's content without the line end
// ("-": standard input). Raises UsageError as above.
std::string ReadDsnFile(const std::string& file);

// True when `text` is a context property string (it holds ConnectString); otherwise
// --dsn holds a bare connection string from which the program builds one.
bool IsContextString(const std::string& text);

// The context property string of the options: --dsn as given, or for --db FILE
//   ConnectString={Provider=SQLite;Data Source=FILE};DBMS Name=SQLite;
//   DBMS Version=<SQLite library version>;LANGUAGE=<lang>;UserName=admin;
//   UserID=16394;AcctType=GY
// (one line). nullopt when neither option was given.
std::optional<std::string> ContextString(const GlobalOptions& options);

// The --db form above for `file` and `lang`. Raises UsageError when the file name
// holds "}", which would end the braced connection string early.
std::string EmbeddedContextString(const std::string& file, const std::string& lang);

// The word of `known` nearest to `word` by edit distance (letter case ignored), when
// one is near enough to be a slip of the keyboard; empty otherwise.
std::string ClosestWord(const std::string& word, const std::vector<std::string>& known);

// One line of usage text for the global form.
const char* UsageLine();

}  // namespace stdcost
