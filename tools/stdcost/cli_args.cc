#include "tools/stdcost/cli_args.h"

#include <sqlite3.h>

#include <string_view>

namespace stdcost {
namespace {

// Reads the value of `name`, given as "--name VALUE" or "--name=VALUE".
bool TakeValue(std::string_view name, int argc, char** argv, int* i, std::string* value) {
  std::string_view arg = argv[*i];
  if (arg == name) {
    if (*i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
    *value = argv[++*i];
    return true;
  }
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// The file name as a connection-string value: as it is when it reads back the same,
// otherwise in single quotes with its quotes doubled (a ";" would end the value, blanks
// around it would be dropped, a leading quote or brace would be read as quoting).
std::string DataSourceValue(const std::string& file) {
  const bool plain =
      file.empty() || (file.find_first_of(";'\"{") == std::string::npos && file.front() != ' ' &&
                       file.front() != '\t' && file.back() != ' ' && file.back() != '\t');
  if (plain) return file;
  std::string quoted = "'";
  for (char c : file) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

const char* UsageLine() {
  return "usage: stdcost [--dsn TEXT | --db FILE [--lang chs|cht|en]] [--json] COMMAND [ARG...]";
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  GlobalOptions& o = line.options;
  bool lang_given = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    if (arg.empty() || arg[0] != '-') break;
    if (arg == "--json") {
      o.json = true;
    } else if (arg == "--trace-sql") {
      o.trace_sql = true;
    } else if (arg == "--dry-run") {
      o.dry_run = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (TakeValue("--dsn", argc, argv, &i, &value)) {
      if (o.dsn) throw UsageError("--dsn given twice");
      o.dsn = value;
    } else if (TakeValue("--db", argc, argv, &i, &value)) {
      if (o.db) throw UsageError("--db given twice");
      if (value.empty()) throw UsageError("--db needs a file name");
      o.db = value;
    } else if (TakeValue("--lang", argc, argv, &i, &value)) {
      if (value != "chs" && value != "cht" && value != "en") {
        throw UsageError("--lang must be chs, cht or en, not '" + value + "'");
      }
      o.lang = value;
      lang_given = true;
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  if (o.dsn && o.db) throw UsageError("give either --dsn or --db, not both");
  if (lang_given && !o.db) throw UsageError("--lang goes with --db (a --dsn carries its own)");
  if (i < argc) {
    line.command = argv[i++];
    for (; i < argc; ++i) line.args.emplace_back(argv[i]);
  }
  return line;
}

std::string EmbeddedContextString(const std::string& file, const std::string& lang) {
  // The context's braces end at the first "}", whatever quoting is inside.
  if (file.find('}') != std::string::npos) {
    throw UsageError("the --db file name must not contain '}'");
  }
  return "ConnectString={Provider=SQLite;Data Source=" + DataSourceValue(file) +
         "};DBMS Name=SQLite;DBMS Version=" + sqlite3_libversion() + ";LANGUAGE=" + lang +
         ";UserName=admin;UserID=16394;AcctType=GY";
}

std::optional<std::string> ContextString(const GlobalOptions& options) {
  if (options.dsn) return *options.dsn;
  if (options.db) return EmbeddedContextString(*options.db, options.lang);
  return std::nullopt;
}

}  // namespace stdcost
