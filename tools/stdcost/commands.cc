#include "tools/stdcost/commands.h"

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

std::string CommandContext::RequireDsn() const {
  std::optional<std::string> dsn = Dsn();
  if (!dsn) throw UsageError("this command needs --dsn TEXT or --db FILE");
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
      "  --version    the program's version\n\ncommands:\n");
  for (const CommandSpec& c : AllCommands()) {
    std::fprintf(to, "  %s %s\n      %s\n", c.name, c.synopsis, c.summary);
  }
}

int ReportError(const CommandContext& context, const rt::ComError& error) {
  if (context.options.json) {
    std::fprintf(context.out, "%s\n", ErrorToJson(error).c_str());
  } else {
    std::fprintf(context.err, "stdcost: error %d: %s\n", error.Number(),
                 error.Description().c_str());
    if (!error.Source().empty()) {
      std::fprintf(context.err, "  source: %s\n", error.Source().c_str());
    }
  }
  return 1;
}

}  // namespace stdcost
