// The program's command table. A command is one source file that defines a
// function returning its CommandSpec, plus one line in command_list.inc.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com/error.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/error_kind.h"

namespace stdcost {

// The exit status of the program, as scripts act on it (the user guide lists them).
inline constexpr int kExitDone = 0;
inline constexpr int kExitError = 1;       // a raised error; everything was rolled back
inline constexpr int kExitUsage = 2;       // refused arguments; nothing was run
inline constexpr int kExitRefused = 3;     // start-std-cost refused by its checks
inline constexpr int kExitBusy = 4;        // the account set stayed locked past the wait
inline constexpr int kExitOutputLost = 5;  // the work was committed, its output not written
inline constexpr int kDeclined = 6;        // the user answered no; nothing was changed

// What a command gets to run with.
struct CommandContext {
  GlobalOptions options;
  // The program as the user started it: "stdcost" when found on the PATH, else the
  // path given (the demo's suggestions are written with it).
  std::string program = "stdcost";
  std::FILE* out = stdout;
  std::FILE* err = stderr;

  // The context property string of --dsn/--db; raises UsageError when neither was
  // given, or when the --db file does not exist and `may_create` is false (SQLite would
  // make an empty file of a mistyped name and the command would fail on missing tables).
  std::string RequireDsn(bool may_create = false) const;
  // RequireDsn for a command that only reads: its connection string asks for
  // connections that only read (Mode=Read), so the engine refuses any write and the
  // embedded file is opened read-only, with no journal-mode switch and no table made.
  std::string RequireReadDsn() const;
  // The context property string, or nullopt when none was given; the file is not
  // looked at (`call` passes the context on as text). A bare connection string
  // (Provider=, Driver= or DSN=) becomes a context property string: for SQLite as
  // --db makes one, for a server database with the DBMS its connection reports.
  std::optional<std::string> Dsn() const;

 private:
  mutable std::optional<std::string> completed_;
};

// Runs the command with its arguments and gives the exit status: 0 done, 1 a
// raised error (reported by the command or, when it lets a ComError escape, by the
// program), 2 a usage error (raise UsageError).
using CommandFn = int (*)(CommandContext& context, const std::vector<std::string>& args);

struct CommandSpec {
  const char* name;
  const char* synopsis;  // arguments, e.g. "PROGID METHOD [ARG...]"
  const char* summary;   // one line
  CommandFn run;
  // What `stdcost COMMAND --help` adds below the synopsis and summary: options,
  // defaults, output and exit codes. nullptr when the summary says it all.
  const char* details = nullptr;
  // True for a command that writes to the account set and takes --dry-run.
  bool writes = false;
  // True for a command whose output is a table that --csv writes as CSV.
  bool csv = false;
};

// Every command in the order of command_list.inc.
const std::vector<CommandSpec>& AllCommands();
// The command named `name`, or nullptr.
const CommandSpec* FindCommand(const std::string& name);

// The command named `name`; raises UsageError naming the closest command for a
// name that is none.
const CommandSpec& RequireCommand(const std::string& name);

// The usage text with the list of commands.
void PrintUsage(std::FILE* to);

// True when the command's arguments ask for its help (--help or -h among them).
bool WantsHelp(const std::vector<std::string>& args);
// The help of one command: synopsis, summary and details.
void PrintCommandHelp(std::FILE* to, const CommandSpec& command);

// Removes every `flag` from `args`; true when there was one.
bool TakeFlag(std::vector<std::string>* args, std::string_view flag);
// Removes "`option` VALUE" or "`option`=VALUE" from `args` and gives VALUE; nullopt
// when absent. Raises UsageError when the value is missing or the option repeated.
std::optional<std::string> TakeOption(std::vector<std::string>* args, std::string_view option);
// Raises UsageError naming the first argument that starts with "--" (an option the
// command does not know).
void RejectUnknownOptions(const std::vector<std::string>& args, const char* command);

// Takes --yes from the command's arguments, or the global one.
bool TakeYes(const CommandContext& context, std::vector<std::string>* args);
// True when a person can answer a question: standard input and error are terminals.
bool Interactive();
// Asks `question` on `to` and reads the answer from standard input; true for y/yes.
bool AskYes(std::FILE* to, const std::string& question);

// Reports a raised error the way the options ask: the JSON error object on stdout
// with --json, otherwise a readable line on stderr (busy and disk full said as
// such before it). Returns kExitBusy for a lock held past the wait, else kExitError.
int ReportError(const CommandContext& context, const rt::ComError& error);

}  // namespace stdcost
