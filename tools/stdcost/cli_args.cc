#include "tools/stdcost/cli_args.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/data/connection_string.h"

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
      throw UsageError("--dsn-file " + file + ": " + std::strerror(errno));
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      throw UsageError("--dsn-file " + file + " may be read by others (mode " + mode +
                       "); it holds a password, so only its owner may have access: chmod 600 " +
                       file);
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) throw UsageError("--dsn-file " + file + ": " + std::strerror(errno));
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) {
    throw UsageError("--dsn-file " + file + " holds no connection text");
  }
  return text;
}

bool IsContextString(const std::string& text) {
  return rt::data::ConnectionString::Parse(text).Get("ConnectString").has_value();
}

namespace {

struct Sources {
  std::optional<std::string> dsn_file;
};

// Takes argv[*i] when it is a global option; false when it is not one.
bool TakeGlobal(int argc, char** argv, int* i, GlobalOptions& o, Sources& sources) {
  std::string_view arg = argv[*i];
  std::string value;
  if (arg == "--json") {
    o.json = true;
  } else if (arg == "--csv") {
    o.csv = true;
  } else if (arg == "--trace-sql") {
    o.trace_sql = true;
  } else if (arg == "--yes") {
    o.yes = true;
  } else if (arg == "--no-changes") {
    o.no_changes = true;
  } else if (TakeValue("--dsn-file", argc, argv, i, &value)) {
    if (sources.dsn_file) throw UsageError("--dsn-file given twice");
    if (value.empty()) throw UsageError("--dsn-file needs a file name");
    sources.dsn_file = value;
  } else if (TakeValue("--dsn", argc, argv, i, &value)) {
    if (o.dsn) throw UsageError("--dsn given twice");
    o.dsn = value;
  } else if (TakeValue("--db", argc, argv, i, &value)) {
    if (o.db) throw UsageError("--db given twice");
    if (value.empty()) throw UsageError("--db needs a file name");
    o.db = value;
  } else if (TakeValue("--lang", argc, argv, i, &value)) {
    if (value != "chs" && value != "cht" && value != "en") {
      throw UsageError("--lang must be chs, cht or en, not '" + value + "'");
    }
    o.lang = value;
    o.lang_given = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  GlobalOptions& o = line.options;
  Sources sources;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-') break;
    if (TakeGlobal(argc, argv, &i, o, sources)) continue;
    if (arg == "--dry-run") {
      o.dry_run = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  if (i < argc) {
    line.command = argv[i++];
    bool rest_is_arguments = false;
    for (; i < argc; ++i) {
      if (!rest_is_arguments && std::string_view(argv[i]) == "--") {
        rest_is_arguments = true;
        continue;
      }
      if (!rest_is_arguments && TakeGlobal(argc, argv, &i, o, sources)) continue;
      line.args.emplace_back(argv[i]);
    }
  }
  const int given = (o.dsn ? 1 : 0) + (sources.dsn_file ? 1 : 0) + (o.db ? 1 : 0);
  if (given > 1) {
    throw UsageError(o.dsn && o.db && !sources.dsn_file ? "give either --dsn or --db, not both"
                                                        : "give one of --dsn, --dsn-file and --db");
  }
  if (o.json && o.csv) throw UsageError("give either --json or --csv, not both");
  if (sources.dsn_file) o.dsn = ReadDsnFile(*sources.dsn_file);
  if (given == 0) {
    if (const char* text = std::getenv(kDsnVariable); text != nullptr && *text != '\0') {
      o.dsn = text;
    }
  }
  if (o.lang_given && !o.db && !(o.dsn && !IsContextString(*o.dsn))) {
    throw UsageError(o.dsn ? "--lang goes with --db or a bare connection string (a context "
                             "property string carries its own LANGUAGE)"
                           : "--lang goes with --db (a --dsn carries its own)");
  }
  return line;
}

std::string EmbeddedContextString(const std::string& file, const std::string& lang) {
  // The context's braces end at the first "}", whatever quoting is inside.
  if (file.find('}') != std::string::npos) {
    throw UsageError("the --db file name must not contain '}'");
  }
  // SQLite reads a name that starts with "file:" as a URI, and ":memory:" as no
  // file at all; a relative name written with "./" is a plain file name.
  const std::string literal =
      file.rfind("file:", 0) == 0 || file == ":memory:" ? "./" + file : file;
  return "ConnectString={Provider=SQLite;Data Source=" + DataSourceValue(literal) +
         "};DBMS Name=SQLite;DBMS Version=" + sqlite3_libversion() + ";LANGUAGE=" + lang +
         ";UserName=admin;UserID=16394;AcctType=GY";
}

std::optional<std::string> ContextString(const GlobalOptions& options) {
  if (options.dsn) return *options.dsn;
  if (options.db) return EmbeddedContextString(*options.db, options.lang);
  return std::nullopt;
}

}  // namespace stdcost
