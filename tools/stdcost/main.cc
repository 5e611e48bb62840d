// stdcost: the command-line program over the standard-cost library.
#include <cstdio>
#include <exception>

#include "src/version.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/commands.h"

int main(int argc, char** argv) {
  using stdcost::UsageError;
  stdcost::CommandContext context;
  try {
    stdcost::CommandLine line = stdcost::ParseCommandLine(argc, argv);
    context.options = line.options;
    if (line.options.version) {
      std::printf("stdcost %s\n", r7m::LibraryVersion());
      return 0;
    }
    if (line.options.help || line.command == "help") {
      stdcost::PrintUsage(stdout);
      return 0;
    }
    if (line.command.empty()) throw UsageError("no command given");
    const stdcost::CommandSpec* command = stdcost::FindCommand(line.command);
    if (command == nullptr) throw UsageError("unknown command '" + line.command + "'");
    return command->run(context, line.args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "stdcost: %s\n%s\n(stdcost --help lists the commands)\n", e.what(),
                 stdcost::UsageLine());
    return 2;
  } catch (const rt::ComError& e) {
    return stdcost::ReportError(context, e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stdcost: %s\n", e.what());
    return 1;
  }
}
