// stdcost: the command-line program over the standard-cost library.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "src/version.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/progress.h"
#include "tools/stdcost/sql_trace.h"

namespace {

int Run(int argc, char** argv) {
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
    if (stdcost::WantsHelp(line.args)) {
      stdcost::PrintCommandHelp(stdout, *command);
      return 0;
    }
    if (line.options.dry_run && !command->writes) {
      throw UsageError(line.command == "init" || line.command == "demo"
                           ? line.command + " makes an account set; it takes no --dry-run"
                           : line.command +
                                 " writes nothing; --dry-run goes with the writing commands");
    }
    // Progress is for a person watching a terminal; a script reading JSON or a log
    // never gets the status line.
    if (!line.options.json && isatty(fileno(stderr))) stdcost::Progress::Enable(stderr);
    stdcost::InstallStatementTrace(line.options, stderr);
    int status = command->run(context, line.args);
    stdcost::Progress::Clear();
    return status;
  } catch (const UsageError& e) {
    stdcost::Progress::Clear();
    std::fprintf(stderr, "stdcost: %s\n%s\n(stdcost --help lists the commands)\n", e.what(),
                 stdcost::UsageLine());
    return 2;
  } catch (const rt::ComError& e) {
    stdcost::Progress::Clear();
    return stdcost::ReportError(context, e);
  } catch (const std::exception& e) {
    // Not a raised error of the library: reported as one of the program's own, in
    // the form --json asks for.
    stdcost::Progress::Clear();
    return stdcost::ReportError(context, rt::ComError(51, "stdcost", e.what()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = Run(argc, argv);
  // Output that could not be written is a failure, not a result.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "stdcost: cannot write the output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}
