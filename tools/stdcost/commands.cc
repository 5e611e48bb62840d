/*
 * Holds the command table and the plumbing every command shares. The table is built from
 * command_list.inc through the R7M_COMMAND macro, looked up by name, and printed as usage and
 * per-command help. CommandContext turns the global options into the context property string a
 * command connects with, completing a bare connection string and caching the result. The Take*
 * helpers consume a command's own options from its argument vector, so RejectUnknownOptions has to
 * run after them to catch what is left.
 */
#include "tools/stdcost/commands.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "runtime/com/object.h"
#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/embedded_file.h"
#include "suite/setup/installer.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/key_values.h"
#include "tools/stdcost/words.h"

namespace stdcost {

// First expansion of the list: each line of command_list.inc becomes a declaration of its
// function, so the calls below compile without a header per command.
#define R7M_COMMAND(fn) CommandSpec fn();
#include "tools/stdcost/command_list.inc"
#undef R7M_COMMAND

const std::vector<CommandSpec>& AllCommands() {
  // Second expansion: each listed function is called once, in list order, when this static is
  // first initialised. Later calls return the same vector, so pointers into it stay valid for the
  // rest of the program.
  static const std::vector<CommandSpec> commands = {
#define R7M_COMMAND(fn) fn(),
#include "tools/stdcost/command_list.inc"
#undef R7M_COMMAND
  };
  return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& c : AllCommands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

const CommandSpec& RequireCommand(const std::string& name) {
  if (const CommandSpec* command = FindCommand(name)) return *command;
  // Every command name becomes a text key so ClosestKey can suggest one; an empty suggestion
  // leaves out the "did you mean" part.
  std::vector<KnownKey> names;
  for (const CommandSpec& c : AllCommands()) names.push_back({c.name, KeyKind::kText});
  std::string closest = ClosestKey(name, names);
  throw UsageError(TrFormat("unknown command '{}'", name) +
                   (closest.empty() ? "" : TrFormat(" (did you mean {}?)", closest)));
}

namespace {

// Bare means no ConnectString key but a Provider, Driver or DSN key: "Provider=SQLiteOLEDB;Data
// Source=a.db" is bare, "ConnectString={...};LANGUAGE=en" is not.
bool IsBareConnectionString(const std::string& text) {
  auto options = rt::data::ConnectionString::Parse(text);
  return !options.Get("ConnectString") &&
         (options.Get("Provider") || options.Get("Driver") || options.Get("DSN"));
}

// The context property string around a bare connection string.
std::string ContextAround(const std::string& connection, const std::string& lang) {
  // The connection is wrapped in braces below, so a '}' inside it would end the ConnectString
  // value early.
  if (connection.find('}') != std::string::npos) {
    throw UsageError(
        Tr("--dsn needs a context property string (ConnectString={...};...) or a connection "
           "string without '}'"));
  }
  // Provider is compared lowercased, so SQLite providers in any letter case skip connecting. Any
  // other provider, or none, opens a connection to ask the DBMS name and version.
  const std::string provider =
      rt::Lower(rt::data::ConnectionString::Parse(connection).GetOr("Provider", ""));
  std::string dbms = "SQLite";
  std::string version = rt::data::embedded::EngineVersion();
  if (provider != "sqlite" && provider != "sqliteoledb") {
    auto link = rt::data::Connection::Create();
    link->Open(connection);
    dbms = suite::setup::DbmsName(*link);
    version = link->GetProperties()->Item(rt::Variant("DBMS Version"))->Value().ToString();
    link->Close();
  }
  return "ConnectString={" + connection + "};DBMS Name=" + dbms + ";DBMS Version=" + version +
         ";LANGUAGE=" + lang + ";UserName=admin;UserID=16394;AcctType=GY";
}

}  // namespace

std::optional<std::string> CommandContext::Dsn() const {
  // Only a found string is cached; with no DSN given, nullopt is worked out again on each call.
  // The cache matters because completion may open a connection.
  if (completed_) return completed_;
  std::optional<std::string> dsn = ContextString(options);
  if (dsn && options.dsn && IsBareConnectionString(*dsn)) {
    dsn = ContextAround(*dsn, options.lang);
  }
  completed_ = dsn;
  return dsn;
}

std::string CommandContext::RequireDsn(bool may_create) const {
  std::optional<std::string> dsn = Dsn();
  if (!dsn) throw UsageError(Tr("this command needs --dsn TEXT, --dsn-file FILE or --db FILE"));
  // An embedded account set is recognised before any connection is made: opening
  // one sets up the file (write-ahead log, the procedure table), which must never
  // happen to a file that is not an account set.
  if (!may_create) {
    if (std::optional<std::string> file = EmbeddedFileOf(*dsn)) CheckAccountSetFile(*file);
  }
  return *dsn;
}

std::string CommandContext::RequireReadDsn() const { return ReadingContext(RequireDsn()); }

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "%s\n\n", UsageLine());
  for (const GlobalOptionInfo& option : GlobalOptionTable()) {
    std::string head = option.name;
    if (option.value != nullptr) head += std::string(" ") + option.value;
    if (option.short_name != nullptr) head = std::string(option.short_name) + ", " + head;
    std::string help = Tr(option.help);
    // Indents each continuation line of the help by 15 spaces to line up under the first. The
    // search resumes just after the newline it found.
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, 15, ' ');
    }
    // A head of up to 12 characters shares the line with its help, padded to column 15 (two
    // spaces, twelve, one). A longer head puts the help on the next line at the same 15-space
    // indent.
    if (head.size() <= 12) {
      std::fprintf(to, "  %-12s %s\n", head.c_str(), help.c_str());
    } else {
      std::fprintf(to, "  %s\n               %s\n", head.c_str(), help.c_str());
    }
  }
  std::fprintf(to, "%s",
               Tr("\nOptions may stand before or after the command; after \"--\" every word is "
                  "an\nargument of the command.\n\n"
                  "Exit status: 0 done; 1 a raised error, rolled back; 2 refused arguments, "
                  "nothing\nrun; 3 start-std-cost refused; 4 busy (the account set stayed "
                  "locked), try again;\n5 committed, but the output could not be written; 6 "
                  "answered no, nothing changed.\n\n"
                  "commands:\n"));
  for (const CommandSpec& c : AllCommands()) {
    std::fprintf(to, "  %s %s\n      %s\n", c.name, c.synopsis, Tr(c.summary));
  }
  std::fprintf(to, "%s",
               Tr("\nstdcost help COMMAND (or stdcost COMMAND --help) tells more about one "
                  "command.\n"));
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void PrintCommandHelp(std::FILE* to, const CommandSpec& command) {
  std::fprintf(to, Tr("usage: stdcost [GLOBAL OPTIONS] %s %s\n\n%s\n"), command.name,
               command.synopsis, Tr(command.summary));
  if (command.details != nullptr) std::fprintf(to, "\n%s", Tr(command.details));
  if (command.writes) {
    std::fprintf(to, "%s",
                 Tr("\n  --dry-run    run the operation completely inside its transaction, report "
                    "what it\n               would change (rows per table) and roll everything "
                    "back\n"));
  }
  std::fprintf(to, "%s",
               Tr("\nGlobal options: --dsn TEXT | --dsn-file FILE | --db FILE [--lang chs|cht|en], "
                  "--json,\n--trace-sql, --yes (stdcost --help explains them).\n"));
}

// Removes every occurrence, so a repeated flag leaves nothing behind for RejectUnknownOptions.
bool TakeFlag(std::vector<std::string>* args, std::string_view flag) {
  bool found = false;
  for (auto it = args->begin(); it != args->end();) {
    if (*it == flag) {
      it = args->erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

std::optional<std::string> TakeOption(std::vector<std::string>* args, std::string_view option) {
  std::optional<std::string> value;
  // Erases each match without advancing i, so both forms are found anywhere and a second match
  // raises. {"--lang", "en", "x"} gives "en" and leaves {"x"}; {"--lang=en"} gives "en" and leaves
  // {}.
  for (size_t i = 0; i < args->size();) {
    const std::string& a = (*args)[i];
    std::optional<std::string> found;
    size_t take = 0;
    if (a == option) {
      if (i + 1 >= args->size()) throw UsageError(TrFormat("{} needs a value", option));
      found = (*args)[i + 1];
      take = 2;
    } else if (a.size() > option.size() && a.compare(0, option.size(), option) == 0 &&
               a[option.size()] == '=') {
      found = a.substr(option.size() + 1);
      take = 1;
    }
    if (!found) {
      ++i;
      continue;
    }
    if (value) throw UsageError(TrFormat("{} given twice", option));
    value = std::move(found);
    args->erase(args->begin() + static_cast<std::ptrdiff_t>(i),
                args->begin() + static_cast<std::ptrdiff_t>(i + take));
  }
  return value;
}

void RejectUnknownOptions(const std::vector<std::string>& args, const char* command) {
  for (const std::string& a : args) {
    // Only words longer than two characters starting with "--" count; a bare "--" and single-dash
    // words pass.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      throw UsageError(TrFormat("{0} has no option {1} (stdcost {0} --help)", command, a));
    }
  }
}

bool TakeYes(const CommandContext& context, std::vector<std::string>* args) {
  // TakeFlag runs first so a local --yes is always removed from the arguments, even when the
  // global one already answers.
  bool here = TakeFlag(args, "--yes");
  return here || context.options.yes;
}

bool Interactive() { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

bool AskYes(std::FILE* to, const std::string& question) {
  std::fprintf(to, Tr("%s [y/N] "), question.c_str());
  std::fflush(to);
  char line[64] = {};
  // End of input counts as no.
  if (std::fgets(line, sizeof line, stdin) == nullptr) return false;
  std::string answer = line;
  // Trailing newline, CR and spaces are stripped so "y\r\n" reads as "y".
  while (!answer.empty() &&
         (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
    answer.pop_back();
  return SaysYes(answer);
}

namespace {

// The first tag of an error's source chain: the operation that raised it.
std::string OperationTag(const std::string& source) {
  // Text up to the first CR LF; an empty first tag becomes a generic phrase.
  std::string tag = source.substr(0, source.find("\r\n"));
  return tag.empty() ? Tr("the operation") : tag;
}

}  // namespace

int ReportError(const CommandContext& context, const rt::ComError& error) {
  const ErrorKind kind = KindOf(error);
  if (context.options.json) {
    std::fprintf(context.out, "%s\n", ErrorToJson(error).c_str());
  } else {
    // Busy, business words and disk full are tried in this order and only one is printed. The
    // library's number and description follow in every case.
    if (kind == ErrorKind::kBusy) {
      std::fprintf(context.err,
                   Tr("stdcost: busy, try again: the account set stayed locked by another "
                      "connection past the wait (%s); nothing was changed.\n"),
                   OperationTag(error.Source()).c_str());
    } else if (std::string plain = InBusinessWords(error); !plain.empty()) {
      std::fprintf(context.err, Tr("stdcost: %s.\n"), plain.c_str());
    } else if (kind == ErrorKind::kDiskFull) {
      std::fprintf(context.err,
                   Tr("stdcost: the disk is full (%s); everything was rolled back. Make room "
                      "and run the command again.\n"),
                   OperationTag(error.Source()).c_str());
    }
    std::fprintf(context.err, Tr("stdcost: error %d: %s\n"), error.Number(),
                 error.Description().c_str());
    if (!error.Source().empty()) {
      // The source is a chain of tags joined by CR LF, innermost last or first as
      // each operation has it; one tag a line reads best.
      std::string source = error.Source();
      // Each CR LF becomes a newline plus ten spaces, aligning later tags under the text after "
      // source: ".
      for (size_t at = source.find("\r\n"); at != std::string::npos; at = source.find("\r\n", at)) {
        source.replace(at, 2, "\n          ");
      }
      std::fprintf(context.err, Tr("  source: %s\n"), source.c_str());
    }
  }
  // The status depends only on the kind, in JSON mode too.
  return kind == ErrorKind::kBusy ? kExitBusy : kExitError;
}

}  // namespace stdcost
