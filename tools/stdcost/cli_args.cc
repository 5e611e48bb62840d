#include "tools/stdcost/cli_args.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "runtime/com/object.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/embedded_file.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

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
  return "usage: stdcost [--dsn TEXT | --dsn-file FILE | --db FILE] [--lang chs|cht|en] "
         "[--json | --csv] COMMAND [ARG...]";
}

std::string ReadDsnFile(const std::string& file) {
  std::string text;
  if (file == "-") {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  } else {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      throw UsageError(TrFormat("--dsn-file {}: {}", file, std::strerror(errno)));
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      throw UsageError(
          TrFormat("--dsn-file {0} may be read by others (mode {1}); it holds a "
                   "password, so only its owner may have access: chmod 600 {0}",
                   file, mode));
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) throw UsageError(TrFormat("--dsn-file {}: {}", file, std::strerror(errno)));
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) {
    throw UsageError(TrFormat("--dsn-file {} holds no connection text", file));
  }
  return text;
}

bool IsContextString(const std::string& text) {
  return rt::data::ConnectionString::Parse(text).Get("ConnectString").has_value();
}

std::string ClosestWord(const std::string& word, const std::vector<std::string>& known) {
  const std::string a = rt::Lower(word);
  std::string best;
  size_t best_distance = SIZE_MAX;
  for (const std::string& name : known) {
    const std::string b = rt::Lower(name);
    // Edits of one character each, two neighbours swapped counting as one.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                            d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    if (d[a.size()][b.size()] < best_distance) {
      best_distance = d[a.size()][b.size()];
      best = name;
    }
  }
  // A slip of one or two keys, or a third of a long name.
  return best_distance <= std::max<size_t>(2, word.size() / 3) ? best : std::string();
}

const std::vector<GlobalOptionInfo>& GlobalOptionTable() {
  static const std::vector<GlobalOptionInfo> table = {
      {"--dsn", nullptr, "TEXT",
       N_("the context property string (connection string, DBMS, user,\n"
          "language), or a bare connection string it is built from"),
       true},
      {"--dsn-file", nullptr, "FILE",
       N_("the same text read from FILE, which only its owner may read\n"
          "(\"-\": standard input); without --dsn, --dsn-file and --db the\n"
          "environment variable STDCOST_DSN is used. PostgreSQL's PGPASSWORD\n"
          "and ~/.pgpass keep the password out of the text altogether."),
       true},
      {"--db", nullptr, "FILE",
       N_("an embedded SQLite account set; --lang chs|cht|en (default chs).\n"
          "The context becomes ConnectString={Provider=SQLite;Data Source=FILE};\n"
          "DBMS Name=SQLite;DBMS Version=<SQLite version>;LANGUAGE=<lang>;\n"
          "UserName=admin;UserID=16394;AcctType=GY"),
       true},
      {"--lang", nullptr, "chs|cht|en",
       N_("the language of --db or of a bare connection string, and of the\nprogram's own words "
          "(else from the locale: zh_CN chs, zh_TW and zh_HK\ncht, any other en)"),
       true},
      {"--json", nullptr, nullptr, N_("machine-readable output (call always answers in JSON)"),
       true},
      {"--csv", nullptr, nullptr, N_("the table of sql as comma-separated values (RFC 4180)"),
       true},
      {"--trace-sql", nullptr, nullptr,
       N_("every batch on stderr: as sent, as the engine ran it, its time"), true},
      {"--dry-run", nullptr, nullptr,
       N_("(writing commands) run, report the changes, roll everything back"), false},
      {"--no-changes", nullptr, nullptr,
       N_("(writing commands) neither count nor report the rows changed"), true},
      {"--yes", nullptr, nullptr, N_("destructive commands go ahead without asking"), true},
      {"--version", nullptr, nullptr, N_("the program's version"), false},
      {"--help", "-h", nullptr, N_("this text; stdcost help COMMAND tells about one command"),
       false},
  };
  return table;
}

namespace {

// The option `word` names, given as "--name", "-h" or "--name=VALUE" (a value
// option only); nullptr when it names none. `after_command`: only the options taken
// after COMMAND.
const GlobalOptionInfo* OptionOf(std::string_view word, bool after_command,
                                 std::optional<std::string>* inline_value) {
  for (const GlobalOptionInfo& option : GlobalOptionTable()) {
    if (after_command && !option.after_command) continue;
    const std::string_view name = option.name;
    if (word == name || (option.short_name != nullptr && word == option.short_name)) {
      return &option;
    }
    if (option.value != nullptr && word.size() > name.size() &&
        word.substr(0, name.size()) == name && word[name.size()] == '=') {
      *inline_value = std::string(word.substr(name.size() + 1));
      return &option;
    }
  }
  return nullptr;
}

// Appends the option at argv[*i] (and its value) to `words` as "--name" "VALUE", the
// form the parser is given. False when argv[*i] is no option of the table.
bool TakeOptionWords(int argc, char** argv, int* i, bool after_command,
                     std::vector<std::string>* words) {
  std::optional<std::string> value;
  const GlobalOptionInfo* option = OptionOf(argv[*i], after_command, &value);
  if (option == nullptr) return false;
  words->emplace_back(option->name);
  if (option->value != nullptr) {
    if (!value) {
      if (*i + 1 >= argc) throw UsageError(TrFormat("{} needs a value", option->name));
      value = argv[++*i];
    }
    words->push_back(*value);
  }
  return true;
}

// "unknown option --x", with the closest option suggested.
[[noreturn]] void UnknownOption(std::string_view word) {
  std::vector<std::string> names;
  for (const GlobalOptionInfo& option : GlobalOptionTable()) names.emplace_back(option.name);
  const std::string closest = ClosestWord(std::string(word.substr(0, word.find('='))), names);
  throw UsageError(TrFormat("unknown option {}", word) +
                   (closest.empty() ? "" : TrFormat(" (did you mean {}?)", closest)));
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  GlobalOptions& o = line.options;
  // The words of the global options, wherever they stood, in the parser's form; the
  // command's own words are kept apart, untouched.
  std::vector<std::string> words;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-') break;
    if (!TakeOptionWords(argc, argv, &i, false, &words)) UnknownOption(arg);
  }
  if (i < argc) {
    line.command = argv[i++];
    bool rest_is_arguments = false;
    for (; i < argc; ++i) {
      if (!rest_is_arguments && std::string_view(argv[i]) == "--") {
        rest_is_arguments = true;
        continue;
      }
      if (!rest_is_arguments && TakeOptionWords(argc, argv, &i, true, &words)) continue;
      line.args.emplace_back(argv[i]);
    }
  }

  CLI::App app("the standard-cost operations from the shell", "stdcost");
  app.set_help_flag();  // the program's own help, made from the command table
  std::map<std::string, std::string> values;
  std::map<std::string, CLI::Option*> given;
  for (const GlobalOptionInfo& option : GlobalOptionTable()) {
    const std::string names =
        option.short_name != nullptr ? std::string(option.short_name) + "," + option.name
                                     : std::string(option.name);
    CLI::Option* added =
        option.value != nullptr
            ? app.add_option(names, values[option.name], option.help)
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            : app.add_flag(names, option.help)->disable_flag_override();
    given[option.name] = added;
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes the words last first
  try {
    app.parse(words);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  auto count = [&](const char* name) { return given.at(name)->count(); };
  for (const char* once : {"--dsn", "--dsn-file", "--db", "--lang"}) {
    if (count(once) > 1) throw UsageError(TrFormat("{} given twice", once));
  }
  o.json = count("--json") > 0;
  o.csv = count("--csv") > 0;
  o.trace_sql = count("--trace-sql") > 0;
  o.dry_run = count("--dry-run") > 0;
  o.no_changes = count("--no-changes") > 0;
  o.yes = count("--yes") > 0;
  o.version = count("--version") > 0;
  o.help = count("--help") > 0;
  std::optional<std::string> dsn_file;
  if (count("--dsn-file") > 0) {
    dsn_file = values["--dsn-file"];
    if (dsn_file->empty()) throw UsageError(Tr("--dsn-file needs a file name"));
  }
  if (count("--dsn") > 0) o.dsn = values["--dsn"];
  if (count("--db") > 0) {
    o.db = values["--db"];
    if (o.db->empty()) throw UsageError(Tr("--db needs a file name"));
  }
  if (count("--lang") > 0) {
    const std::string& lang = values["--lang"];
    if (lang != "chs" && lang != "cht" && lang != "en") {
      throw UsageError(TrFormat("--lang must be chs, cht or en, not '{}'", lang));
    }
    o.lang = lang;
    o.lang_given = true;
  }

  const int sources = (o.dsn ? 1 : 0) + (dsn_file ? 1 : 0) + (o.db ? 1 : 0);
  if (sources > 1) {
    throw UsageError(o.dsn && o.db && !dsn_file ? Tr("give either --dsn or --db, not both")
                                                : Tr("give one of --dsn, --dsn-file and --db"));
  }
  if (o.json && o.csv) throw UsageError(Tr("give either --json or --csv, not both"));
  if (dsn_file) o.dsn = ReadDsnFile(*dsn_file);
  if (sources == 0) {
    if (const char* text = std::getenv(kDsnVariable); text != nullptr && *text != '\0') {
      o.dsn = text;
    }
  }
  // --lang is the language of the program's words too, so it stands with any
  // connection (a context property string keeps its own LANGUAGE) or none.
  return line;
}

std::string EmbeddedContextString(const std::string& file, const std::string& lang) {
  // The context's braces end at the first "}", whatever quoting is inside.
  if (file.find('}') != std::string::npos) {
    throw UsageError(Tr("the --db file name must not contain '}'"));
  }
  // SQLite reads a name that starts with "file:" as a URI, and ":memory:" as no
  // file at all; a relative name written with "./" is a plain file name.
  const std::string literal =
      file.rfind("file:", 0) == 0 || file == ":memory:" ? "./" + file : file;
  return "ConnectString={Provider=SQLite;Data Source=" + DataSourceValue(literal) +
         "};DBMS Name=SQLite;DBMS Version=" + rt::data::embedded::EngineVersion() +
         ";LANGUAGE=" + lang + ";UserName=admin;UserID=16394;AcctType=GY";
}

std::optional<std::string> ContextString(const GlobalOptions& options) {
  if (options.dsn) return *options.dsn;
  if (options.db) return EmbeddedContextString(*options.db, options.lang);
  return std::nullopt;
}

}  // namespace stdcost
