// stdcost completion bash and stdcost manpage: the shell's completion and the manual
// page, both made from the command table, so they never disagree with the program.
#include <cstdio>
#include <string>
#include <vector>

#include "src/version.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// The global options, from the parser's table.
std::string GlobalOptionWords() {
  std::string words;
  // Names are joined by single spaces, in table order, with no leading space. The completion
  // script uses this list both after a command and for a word starting with '-'.
  for (const GlobalOptionInfo& option : GlobalOptionTable()) {
    words += std::string(words.empty() ? "" : " ") + option.name;
  }
  return words;
}

// The options a command's synopsis names ("--html", "--dry-run", ...).
std::string OptionsOf(const CommandSpec& command) {
  std::string options;
  const std::string synopsis = command.synopsis;
  // Each option runs from its "--" to the first space, ']', '|' or '='. For "YEAR PERIOD
  // [--unclosed [--yes]] [--dry-run]" this gives " --unclosed --yes --dry-run --help". A lone "-",
  // as in the sql synopsis, has no "--" and is not taken.
  for (size_t at = synopsis.find("--"); at != std::string::npos; at = synopsis.find("--", at)) {
    size_t end = synopsis.find_first_of(" ]|=", at);
    options += " " + synopsis.substr(at, end - at);
    // An option at the very end of the synopsis has no terminator. The next search then starts at
    // the end and the loop stops.
    at = end == std::string::npos ? synopsis.size() : end;
  }
  // --help is added for every command, since the synopses do not name it.
  return options + " --help";
}

int RunCompletion(CommandContext& context, const std::vector<std::string>& args) {
  // Only bash is produced; any other shell or argument count is a usage error.
  if (args.size() != 1 || args[0] != "bash") {
    throw UsageError(Tr("completion needs the shell: completion bash"));
  }
  std::string names, cases;
  for (const CommandSpec& c : AllCommands()) {
    names += std::string(names.empty() ? "" : " ") + c.name;
    // Builds one case branch per command, offering the options its synopsis names. The branches
    // are pasted into the script's case $command below.
    cases += std::string("      ") + c.name + ") options=\"" + OptionsOf(c) + "\" ;;\n";
  }
  // In the script, the command is the first earlier word that is a command name. After it, that
  // command's options and the global options are offered, and help offers the command names.
  // Before it, a word starting with '-' gets the global options and any other word gets the
  // commands and help. Values of --db, --dsn-file, --file and --html complete as file names, and
  // --lang offers its three languages.
  std::fprintf(
      context.out,
      "# bash completion of stdcost; load it with\n"
      "#   source <(stdcost completion bash)\n"
      "_stdcost() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local commands=\"%s\" command=\"\" options=\"\" word\n"
      "  case $prev in\n"
      "    --db|--dsn-file|--file|--html) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
      "    --lang) COMPREPLY=($(compgen -W \"chs cht en\" -- \"$cur\")); return ;;\n"
      "    --dsn) return ;;\n"
      "  esac\n"
      "  for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
      "    case \" $commands \" in *\" $word \"*) command=$word; break ;; esac\n"
      "  done\n"
      "  if [ -n \"$command\" ]; then\n"
      "    case $command in\n%s"
      "    esac\n"
      "    [ \"$command\" = help ] && options=\"$commands\"\n"
      "    COMPREPLY=($(compgen -W \"$options %s\" -- \"$cur\"))\n"
      "  elif [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -W \"$commands help\" -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -F _stdcost stdcost\n",
      names.c_str(), cases.c_str(), GlobalOptionWords().c_str(), GlobalOptionWords().c_str());
  return 0;
}

// Text for roff: a leading dot or quote is escaped, and so is every backslash.
std::string Roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // A roff line starting with '.' or ''' is a request. A \& in front makes it plain text, so
    // ".TH" at a line start becomes "\&.TH".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Only the character after a newline starts a line, so a dot in mid-line is left alone.
    line_start = c == '\n';
  }
  return out;
}

int RunManpage(CommandContext& context, const std::vector<std::string>& args) {
  RejectUnknownOptions(args, "manpage");
  if (!args.empty()) throw UsageError(Tr("manpage takes no arguments"));
  std::FILE* out = context.out;
  // .TH gives the title, section 1, an empty date, the source "stdcost" with the library version,
  // and the manual name.
  std::fprintf(out, ".TH STDCOST 1 \"\" \"stdcost %s\" \"User Commands\"\n", r7m::LibraryVersion());
  std::fprintf(out, ".SH NAME\nstdcost \\- the standard\\-cost operations from the shell\n");
  std::fprintf(out, ".SH SYNOPSIS\n.B stdcost\n%s\n",
               Roff(std::string(UsageLine()).substr(15)).c_str());
  std::fprintf(out, ".SH OPTIONS\n.nf\n");
  // PrintUsage writes to a FILE*, so the usage text is captured through a temporary file. If none
  // can be made, the OPTIONS section stays empty between .nf and .fi.
  std::FILE* text = tmpfile();
  if (text != nullptr) {
    PrintUsage(text);
    std::rewind(text);
    std::string usage;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, text)) > 0) usage.append(buf, n);
    std::fclose(text);
    // The options and exit codes of the usage text, up to the heading of its list of
    // commands (in whichever language), found by the first command's line.
    const size_t from = usage.find("\n\n") + 2;
    const size_t list = usage.find(std::string("\n  ") + AllCommands().front().name + " ");
    const size_t end = list == std::string::npos ? std::string::npos : usage.rfind("\n\n", list);
    usage = usage.substr(from, end == std::string::npos ? std::string::npos : end + 2 - from);
    std::fprintf(out, "%s", Roff(usage).c_str());
  }
  std::fprintf(out, ".fi\n.SH COMMANDS\n");
  for (const CommandSpec& c : AllCommands()) {
    // Synopsis, summary and details all go through Roff. Summaries and details are translated here
    // with Tr, since N_ only marked them.
    std::fprintf(out, ".TP\n.B %s %s\n%s\n", c.name, Roff(c.synopsis).c_str(),
                 Roff(Tr(c.summary)).c_str());
    // Details keep their line breaks in a no-fill block. A command whose spec has no details gets
    // only the summary.
    if (c.details != nullptr) std::fprintf(out, ".nf\n%s.fi\n", Roff(Tr(c.details)).c_str());
  }
  std::fprintf(out,
               ".SH SEE ALSO\nThe user guide, docs/user\\-guide.md, and \\fBstdcost help "
               "COMMAND\\fR.\n");
  return 0;
}

}  // namespace

CommandSpec CompletionCommand() {
  return {"completion", "bash",
          N_("print the bash completion of the program (source <(stdcost completion bash))"),
          RunCompletion};
}

CommandSpec ManpageCommand() {
  return {"manpage", "", N_("print the manual page (man -l <(stdcost manpage))"), RunManpage};
}

}  // namespace stdcost
