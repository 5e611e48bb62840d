// stdcost demo: a new user's first look. On a new embedded account set in the
// current folder (or, with --dsn, in an empty server database) it runs a whole
// standard-costing cycle, each step a command of this program shown as the user
// would type it, with a few words on what it does.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/embedded_file.h"
#include "src/context/cparse.h"
#include "src/version.h"
#include "suite/setup/installer.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/html_report.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

constexpr char kDefaultFile[] = "stdcost-demo.db";
constexpr char kReportFile[] = "stdcost-demo-requisition.html";
constexpr int kSampleItems = 16;

struct Step {
  const char* title;
  const char* explanation;
  std::vector<std::vector<std::string>> commands;  // each: the command and its arguments
  bool refusal_allowed = false;                    // start-std-cost may refuse (exit 3)
};

// `word` as a shell reads it back: as it is when it holds only plain characters,
// otherwise in single quotes.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_./:=@%+-") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Rule(std::FILE* out) {
  std::fprintf(out, "\n------------------------------------------------------------------\n");
}

// The application id the demo writes into the header of its account set: "R7MD".
// A file that carries it was made by an earlier demo and may be made anew.
constexpr uint32_t kDemoMark = 0x52374D44;

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Removes the account set and the files SQLite keeps beside it.
void RemoveAccountSet(const std::string& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  for (const char* suffix : kSideFiles) std::filesystem::remove(file + suffix, ignored);
}

// Why the demo may not write `file`, or empty when it may: the file must be new or
// one an earlier demo made (its mark), and no other program's side files may lie
// beside a file that does not exist (SQLite would read them into the new one).
std::string WhyNotDemoFile(const std::string& file) {
  std::error_code ignored;
  FileKind kind = KindOfFile(file);
  if (kind == FileKind::kMissing) {
    for (const char* suffix : kSideFiles) {
      if (std::filesystem::exists(file + suffix, ignored)) {
        return TrFormat("{0}{1} exists without {0}; remove it first", file, suffix);
      }
    }
    return "";
  }
  if (ApplicationIdOf(file) == kDemoMark) return "";
  return TrFormat(
      "{} exists and was not made by the demo; the demo writes only a new file or "
      "its own (give --file NEW-FILE)",
      file);
}

// Makes the demo's new, empty database with the mark in its header; init then
// fills it.
void MakeMarkedFile(const std::string& file) {
  try {
    rt::data::embedded::CreateMarked(file, kDemoMark);
  } catch (const rt::ComError& e) {
    RemoveAccountSet(file);
    throw rt::ComError(e.Number(), "stdcost", "Cannot make " + file + ": " + e.Description());
  }
}

// The demo's account set in a server database: the context property string of
// --dsn, or one made around it when --dsn gives a bare connection string.
struct ServerAccountSet {
  std::string context;     // the context property string the steps run with
  std::string connection;  // its connection string
};

ServerAccountSet ServerContext(const std::string& dsn) {
  if (rt::data::ConnectionString::Parse(dsn).Get("ConnectString")) {
    r7m::CParse parse;
    parse.ParseString(dsn);
    return {dsn, parse.ConStr()};
  }
  if (dsn.find('}') != std::string::npos) {
    throw UsageError(
        Tr("--dsn needs a context property string (ConnectString={...};...) or a connection "
           "string without '}'"));
  }
  return {"", dsn};
}

// Tables of the database, apart from the engine's and the data layer's own
// (sqlite_sequence, tsql_procedures).
int64_t UserTableCount(rt::data::Connection& connection, const std::string& dbms) {
  auto rs = connection.Execute(
      dbms == "SQLite"
          ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN "
            "('sqlite_sequence', 'sqlite_stat1', 'tsql_procedures')"
          : "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND "
            "TABLE_SCHEMA NOT IN ('pg_catalog', 'information_schema', 'sys') AND "
            "TABLE_NAME <> 'tsql_procedures'");
  return rs && !rs->IsEOF() ? rs->FieldValue(rt::Variant(int32_t{0})).ToInt64() : 0;
}

// Checks that the database of --dsn is empty and completes the context property
// string from what the connection reports. Raises when the database cannot be
// reached; gives false (after saying why) when it already holds tables.
bool PrepareServerAccountSet(const CommandContext& context, ServerAccountSet* set) {
  auto connection = rt::data::Connection::Create();
  connection->Open(set->connection);
  std::string dbms = suite::setup::DbmsName(*connection);
  int64_t tables = UserTableCount(*connection, dbms);
  auto properties = connection->GetProperties();
  std::string version = properties->Item(rt::Variant("DBMS Version"))->Value().ToString();
  connection->Close();
  if (tables > 0) {
    std::fprintf(context.err,
                 Tr("stdcost: the database of --dsn already holds %lld tables; the demo installs "
                    "its sample account set only into an empty database and never changes an "
                    "existing one. Give it a new database (e.g. CREATE DATABASE stdcost_demo).\n"),
                 static_cast<long long>(tables));
    return false;
  }
  if (set->context.empty()) {
    set->context = "ConnectString={" + set->connection + "};DBMS Name=" + dbms +
                   ";DBMS Version=" + version + ";LANGUAGE=chs;UserName=admin;UserID=16394;" +
                   "AcctType=GY";
  }
  return true;
}

int RunDemo(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  std::optional<std::string> file_option = TakeOption(&args, "--file");
  std::string file = file_option.value_or(kDefaultFile);
  RejectUnknownOptions(args, "demo");
  if (!args.empty()) throw UsageError(Tr("demo takes only [--file FILE] or --dsn TEXT"));
  if (context.options.db) {
    throw UsageError(
        TrFormat("demo makes its own account set (--file FILE, default {}, or --dsn "
                 "naming an empty server database); it takes no --db",
                 kDefaultFile));
  }
  if (context.options.dsn && file_option) {
    throw UsageError(Tr("demo takes --file FILE or --dsn TEXT, not both"));
  }
  if (context.options.json) throw UsageError(Tr("demo is written for reading; it has no --json"));
  if (file.empty() || file.find('}') != std::string::npos) {
    throw UsageError(Tr("--file needs a plain file name"));
  }
  // Nothing is written unless every file the demo writes is new or its own.
  if (!context.options.dsn) {
    if (std::string why = WhyNotDemoFile(file); !why.empty()) throw UsageError(why);
  }
  // The report goes beside the account set, so a demo run for a folder keeps its
  // files together.
  const std::string report =
      context.options.dsn ? std::string(kReportFile)
                          : (std::filesystem::path(file).parent_path() / kReportFile).string();
  if (std::string why = WhyNotReportFile(report, /*force=*/false); !why.empty()) {
    throw UsageError(why);
  }

  auto started = std::chrono::steady_clock::now();
  std::FILE* out = context.out;
  CommandContext step_context = context;
  step_context.options.dry_run = false;
  // How each step's command line names the account set.
  std::string where;
  if (context.options.dsn) {
    ServerAccountSet server = ServerContext(*context.options.dsn);
    try {
      if (!PrepareServerAccountSet(context, &server)) return 1;
    } catch (const rt::ComError& e) {
      return ReportError(context, e);
    }
    step_context.options.dsn = server.context;
    where = "--dsn DSN";
    std::fprintf(out,
                 Tr("stdcost %s: a standard-costing cycle on a sample account set.\n"
                    "Every step below is a command you can run yourself; the account set is\n"
                    "the database of --dsn (written DSN below), which was empty.\n"),
                 r7m::LibraryVersion());
  } else {
    step_context.options.db = file;
    where = "--db " + file;
    std::fprintf(out,
                 Tr("stdcost %s: a standard-costing cycle on a sample account set.\n"
                    "Every step below is a command you can run yourself; the account set is\n"
                    "%s in this folder (made anew on each run).\n"),
                 r7m::LibraryVersion(), file.c_str());
    RemoveAccountSet(file);
    try {
      MakeMarkedFile(file);
    } catch (const rt::ComError& e) {
      return ReportError(context, e);
    }
  }

  const std::string items = std::to_string(kSampleItems);
  const std::vector<Step> steps = {
      {N_("1. A new account set"),
       N_("A sample manufacturing account set: items with plan prices, standard prices of\n"
          "cost types 1 and 2 (type 2 already calculated), stock and work in process in\n"
          "the current period 2011.09, stock bills, hours bills and balances."),
       {{"init", "--sample", items}}},
      {N_("2. Inventory parameters for standard costing"),
       N_("UpdateICSystemProfile sets the inventory-accounting parameters (profile\n"
          "category IC) that standard costing needs and copies each item's plan price\n"
          "into its unit standard cost."),
       {{"update-ic-profile"}}},
      {N_("3. Enable standard costing"),
       N_("StartStdCost first checks that the inventory data allow the switch: every item\n"
          "planned-price costed, no estimate-reversal vouchers, no voucher in the current\n"
          "period. The sample account set passes, so the switch is made."),
       {{"start-std-cost"}},
       /*refusal_allowed=*/true},
      {N_("4. Propose new standard costs for cost type 2"),
       N_("MakeStdCostEffectRequest compares each item's new cost (its standard price, or\n"
          "the calculated cost of a made item) with its planned price and writes an effect\n"
          "requisition: one entry per item and kind of opening balance, with the\n"
          "revaluation of stock on hand and of work in process. The program picks the\n"
          "period, a new identifier and a bill number (marked *)."),
       {{"make-request", "CostTypeID=2"}}},
      {N_("5. The requisition as a report"),
       N_("The same requisition, read back, and written as an HTML page with a chart of\n"
          "the largest revaluations (open it in any browser; it needs no network)."),
       {{"report", "requisition", "1", "--html", report}}},
      {N_("6. Preview applying it"),
       N_("--dry-run runs the operation completely inside its transaction, counts what it\n"
          "would change and rolls everything back."),
       {{"apply-request", "--dry-run"}}},
      {N_("7. Apply the requisition"),
       N_("UpdateEffectRequestData writes the new costs into the items, reprices the stock\n"
          "bills of the period, revalues work in process and the operation-cost balances,\n"
          "and keeps a snapshot of the period's cost-calculation results."),
       {{"apply-request"}}},
      {N_("8. Is the cost-variance settlement done?"),
       N_("CheckIsEoPCostVarClosing looks for the end-of-period variance settlement of the\n"
          "current period (the sample has none yet; closing does not require it)."),
       {{"check-variance"}}},
      {N_("9. Close the period"),
       N_("ClosePeriod copies the period's standard-data bills into the next period,\n"
          "carries the balances forward, moves the current period and has the report\n"
          "component clear its cache, all in one transaction."),
       {{"close-period"}}},
      {N_("10. The new current period"),
       N_("GetSystemProfile reads the two profile entries that hold it: the year and the\n"
          "period."),
       {{"profile", "StdCost", "CurrentYear"}, {"profile", "StdCost", "CurrentPeriod"}}},
  };

  for (const Step& step : steps) {
    Rule(out);
    std::fprintf(out, "%s\n\n%s\n", Tr(step.title), Tr(step.explanation));
    int status = 0;
    for (const auto& words : step.commands) {
      std::fprintf(out, "\n$ stdcost %s", where.c_str());
      for (const std::string& w : words) std::fprintf(out, " %s", w.c_str());
      std::fprintf(out, "\n");
      std::fflush(out);
      const CommandSpec* command = FindCommand(words[0]);
      std::vector<std::string> step_args(words.begin() + 1, words.end());
      try {
        status = command->run(step_context, step_args);
      } catch (const rt::ComError& e) {
        status = ReportError(step_context, e);
      }
      if (status != 0) break;
    }
    if (status == 3 && step.refusal_allowed) {
      std::fprintf(out, "%s",
                   Tr("\nThe account set does not allow standard costing, so the demo stops "
                      "here.\n"));
      return 3;
    }
    if (status != 0) {
      std::fprintf(out, Tr("\nThe demo stopped: this step failed (exit status %d).\n"), status);
      return status;
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  Rule(out);
  // Written as they run from where the user stands: the program as it was started
  // (a path when it is not on the PATH) and the account set as it was named.
  const std::string run =
      ShellWord(context.program) + " " +
      (context.options.dsn ? std::string("--dsn \"$DSN\"") : "--db " + ShellWord(file));
  std::fprintf(
      out,
      Tr("The cycle is complete (%.1f s). Try next:\n"
         "  %s --help                  every command\n"
         "  %s make-request --help     the keys and their defaults\n"
         "  %s set-period 2011 9 --unclosed --dry-run\n"
         "  %s --trace-sql check-variance    the SQL as it runs\n"
         "  %s --json report requisition 1\n"
         "%s"
         "The user guide is docs/user-guide.md.\n"),
      seconds, run.c_str(), run.c_str(), run.c_str(), run.c_str(), run.c_str(),
      context.options.dsn ? Tr("(DSN: the text given to --dsn, e.g. DSN=$(cat dsn-file))\n") : "");
  return 0;
}

}  // namespace

CommandSpec DemoCommand() {
  return {
      "demo", "[--file FILE]",
      N_("a whole standard-costing cycle on a new sample account set, explained step by step"),
      RunDemo,
      N_("Makes a new embedded account set (default ./stdcost-demo.db) with a 16-item\n"
         "sample, and its report stdcost-demo-requisition.html beside it. It writes\n"
         "only a new file or one an earlier demo made (marked in its header), which it\n"
         "makes anew; any other file is refused (exit 2) and left as it is, and so is\n"
         "an existing report file that is not one of the program's reports.\n"
         "Then it runs, each as the command you would type:\n"
         "update-ic-profile, start-std-cost, make-request CostTypeID=2, report\n"
         "requisition 1 --html stdcost-demo-requisition.html, apply-request --dry-run,\n"
         "apply-request, check-variance, close-period and profile StdCost CurrentPeriod.\n"
         "With --dsn (a context property string, or a bare connection string such as\n"
         "\"Provider=MSDASQL;Driver=PostgreSQL Unicode;Server=...;Database=...;Uid=...;Pwd=...\")\n"
         "the same cycle runs in that server database, which must hold no tables: the\n"
         "demo installs the suite and the sample there and refuses (exit 1) a database\n"
         "that already holds tables.\n"
         "Exit 0 when the cycle completes.\n")};
}

}  // namespace stdcost
