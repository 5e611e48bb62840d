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

namespace stdcost {

// What a command gets to run with.
struct CommandContext {
  GlobalOptions options;
  std::FILE* out = stdout;
  std::FILE* err = stderr;

  // The context property string of --dsn/--db; raises UsageError when neither was
  // given, or when the --db file does not exist and `may_create` is false (SQLite would
  // make an empty file of a mistyped name and the command would fail on missing tables).
  std::string RequireDsn(bool may_create = false) const;
  // The context property string, or nullopt when neither was given; the file is not
  // looked at (`call` passes the context on as text).
  std::optional<std::string> Dsn() const { return ContextString(options); }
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
};

// Every command in the order of command_list.inc.
const std::vector<CommandSpec>& AllCommands();
// The command named `name`, or nullptr.
const CommandSpec* FindCommand(const std::string& name);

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

// Reports a raised error the way the options ask: the JSON error object on stdout
// with --json, otherwise a readable line on stderr. Returns 1.
int ReportError(const CommandContext& context, const rt::ComError& error);

}  // namespace stdcost
