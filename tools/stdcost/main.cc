// stdcost: the command-line program over the standard-cost library.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "src/version.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/progress.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace {

int Run(int argc, char** argv) {
  using stdcost::UsageError;
  stdcost::CommandContext context;
  if (argc > 0 && std::strchr(argv[0], '/') != nullptr) context.program = argv[0];
  try {
    // The parser's own complaints are in the language named, too.
    stdcost::ChooseLanguage(stdcost::LanguageOfArguments(argc, argv));
    stdcost::CommandLine line = stdcost::ParseCommandLine(argc, argv);
    context.options = line.options;
    stdcost::ChooseLanguage(line.options.lang_given ? std::optional<std::string>(line.options.lang)
                                                    : std::nullopt);
    if (line.options.version) {
      std::printf("stdcost %s\n", r7m::LibraryVersion());
      return 0;
    }
    if (line.command == "help" && !line.args.empty()) {
      // help COMMAND, as git and many others have it.
      if (line.args.size() > 1) throw UsageError(stdcost::Tr("help takes one COMMAND"));
      stdcost::PrintCommandHelp(stdout, stdcost::RequireCommand(line.args[0]));
      return 0;
    }
    if (line.options.help || line.command == "help") {
      stdcost::PrintUsage(stdout);
      return 0;
    }
    if (line.command.empty()) throw UsageError(stdcost::Tr("no command given"));
    const stdcost::CommandSpec* command = &stdcost::RequireCommand(line.command);
    if (stdcost::WantsHelp(line.args)) {
      stdcost::PrintCommandHelp(stdout, *command);
      return 0;
    }
    if (line.options.dry_run && !command->writes) {
      throw UsageError(
          line.command == "init" || line.command == "demo"
              ? stdcost::TrFormat("{} makes an account set; it takes no --dry-run", line.command)
              : stdcost::TrFormat("--dry-run goes with the commands that change the "
                                  "account set (stdcost --help marks them); {} is "
                                  "not one",
                                  line.command));
    }
    if (line.options.csv && !command->csv) {
      throw UsageError(stdcost::TrFormat(
          "--csv goes with the commands whose output is one table (sql); {} has --json",
          line.command));
    }
    // Progress is for a person watching a terminal; a script reading JSON or a log
    // never gets the status line.
    if (!line.options.json && !line.options.csv && isatty(fileno(stderr)))
      stdcost::Progress::Enable(stderr);
    stdcost::InstallStatementTrace(line.options, stderr);
    stdcost::SetChangeReport(!line.options.no_changes);
    int status = command->run(context, line.args);
    stdcost::Progress::Clear();
    return status;
  } catch (const UsageError& e) {
    stdcost::Progress::Clear();
    std::fprintf(stderr, stdcost::Tr("stdcost: %s\n%s\n%s\n"), e.what(), stdcost::UsageLine(),
                 stdcost::Tr("(stdcost --help lists the commands)"));
    return stdcost::kExitUsage;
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
  // Output that could not be written is a failure, not a result; a script must
  // still tell work that was kept from work that was rolled back.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    if (stdcost::AnythingCommitted()) {
      std::fprintf(stderr,
                   stdcost::Tr("stdcost: the work was committed, but its output could not be "
                               "written: %s\n(do not run the command again; read the account "
                               "set to see its state)\n"),
                   std::strerror(error));
      return stdcost::kExitOutputLost;
    }
    std::fprintf(stderr, stdcost::Tr("stdcost: cannot write the output: %s\n"),
                 std::strerror(error));
    return status == 0 ? stdcost::kExitError : status;
  }
  return status;
}
