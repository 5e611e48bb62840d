#include "tools/stdcost/commands.h"

#include <filesystem>

#include "tools/stdcost/json_values.h"

namespace stdcost {

#define R7M_COMMAND(fn) CommandSpec fn();
#include "tools/stdcost/command_list.inc"
#undef R7M_COMMAND

const std::vector<CommandSpec>& AllCommands() {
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

std::string CommandContext::RequireDsn(bool may_create) const {
  std::optional<std::string> dsn = Dsn();
  if (!dsn) throw UsageError("this command needs --dsn TEXT or --db FILE");
  std::error_code error;
  if (options.db && !may_create && !std::filesystem::exists(*options.db, error)) {
    throw UsageError("there is no account set " + *options.db +
                     " (stdcost --db FILE init makes one)");
  }
  return *dsn;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "%s\n\n", UsageLine());
  std::fprintf(
      to,
      "  --dsn TEXT   the context property string (connection string, DBMS, user, "
      "language)\n"
      "  --db FILE    an embedded SQLite account set; --lang chs|cht|en (default chs).\n"
      "               The context becomes ConnectString={Provider=SQLite;Data Source=FILE};\n"
      "               DBMS Name=SQLite;DBMS Version=<SQLite version>;LANGUAGE=<lang>;\n"
      "               UserName=admin;UserID=16394;AcctType=GY\n"
      "  --json       machine-readable output (call always answers in JSON)\n"
      "  --trace-sql  every batch on stderr: as sent, as the engine ran it, its time\n"
      "  --dry-run    (writing commands) run, report the changes, roll everything back\n"
      "  --version    the program's version\n\ncommands:\n");
  for (const CommandSpec& c : AllCommands()) {
    std::fprintf(to, "  %s %s\n      %s\n", c.name, c.synopsis, c.summary);
  }
  std::fprintf(to, "\nstdcost COMMAND --help tells more about one command.\n");
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void PrintCommandHelp(std::FILE* to, const CommandSpec& command) {
  std::fprintf(to, "usage: stdcost [GLOBAL OPTIONS] %s %s\n\n%s\n", command.name, command.synopsis,
               command.summary);
  if (command.details != nullptr) std::fprintf(to, "\n%s", command.details);
  if (command.writes) {
    std::fprintf(to,
                 "\n  --dry-run    run the operation completely inside its transaction, report "
                 "what it\n               would change (rows per table) and roll everything "
                 "back\n");
  }
  std::fprintf(to,
               "\nGlobal options: --dsn TEXT | --db FILE [--lang chs|cht|en], --json, "
               "--trace-sql\n(stdcost --help explains them).\n");
}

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
  for (size_t i = 0; i < args->size();) {
    const std::string& a = (*args)[i];
    std::optional<std::string> found;
    size_t take = 0;
    if (a == option) {
      if (i + 1 >= args->size()) throw UsageError(std::string(option) + " needs a value");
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
    if (value) throw UsageError(std::string(option) + " given twice");
    value = std::move(found);
    args->erase(args->begin() + static_cast<std::ptrdiff_t>(i),
                args->begin() + static_cast<std::ptrdiff_t>(i + take));
  }
  return value;
}

void RejectUnknownOptions(const std::vector<std::string>& args, const char* command) {
  for (const std::string& a : args) {
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      throw UsageError(std::string(command) + " has no option " + a + " (stdcost " + command +
                       " --help)");
    }
  }
}

int ReportError(const CommandContext& context, const rt::ComError& error) {
  if (context.options.json) {
    std::fprintf(context.out, "%s\n", ErrorToJson(error).c_str());
  } else {
    std::fprintf(context.err, "stdcost: error %d: %s\n", error.Number(),
                 error.Description().c_str());
    if (!error.Source().empty()) {
      // The source is a chain of tags joined by CR LF, innermost last or first as
      // each operation has it; one tag a line reads best.
      std::string source = error.Source();
      for (size_t at = source.find("\r\n"); at != std::string::npos; at = source.find("\r\n", at)) {
        source.replace(at, 2, "\n          ");
      }
      std::fprintf(context.err, "  source: %s\n", source.c_str());
    }
  }
  return 1;
}

}  // namespace stdcost
