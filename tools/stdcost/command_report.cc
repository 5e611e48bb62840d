// stdcost report requisition INTERID [--html FILE]: an effect requisition with its
// old and new costs and the revaluation, as text, JSON or an HTML page.
#include <charconv>
#include <cstdio>
#include <vector>

#include "runtime/com/error.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/html_report.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// The named options are removed first, so only the positional words remain to be checked. Every
// usage check, including the HTML file check, runs before the database is named.
int RunReport(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  std::optional<std::string> html_file = TakeOption(&args, "--html");
  bool force = TakeFlag(&args, "--force");
  RejectUnknownOptions(args, "report");
  if (args.empty() || args[0] != "requisition") {
    throw UsageError(Tr("report knows one report: report requisition INTERID [--html FILE]"));
  }
  if (args.size() != 2) throw UsageError(Tr("report requisition needs INTERID"));
  int32_t inter_id = 0;
  const std::string& text = args[1];
  // from_chars accepts "-3" but refuses "+3", and it stops at the '.' of "1.5"; the end check
  // turns any leftover character into a usage error.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), inter_id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(TrFormat("INTERID must be a whole number, not '{}'", text));
  }
  // --force only loosens the check on an existing HTML file, so it is refused without --html.
  if (force && !html_file) throw UsageError(Tr("--force goes with --html FILE"));
  if (html_file) {
    // The target file is judged before the database is read, so a refused file leaves both the
    // account set and the file untouched.
    if (std::string why = WhyNotReportFile(*html_file, force); !why.empty()) throw UsageError(why);
  }
  std::string dsn = context.RequireReadDsn();

  TraceLabel label("stdcost: reading the requisition");
  std::optional<Requisition> requisition = ReadRequisition(ConnectionStringOf(dsn), inter_id);
  if (!requisition) {
    throw rt::ComError(rt::kErrInvalidProcCall, "stdcost",
                       TrFormatIf(!context.options.json, "There is no effect requisition {}",
                                  inter_id));
  }
  if (html_file) {
    // The page names the --db file, or only the word --dsn, so a server connection string never
    // appears in the page.
    std::string where = context.options.db ? *context.options.db : std::string("--dsn");
    std::string page = RequisitionHtml(*requisition, where);
    // "wb" truncates an existing file and writes the bytes as they are.
    std::FILE* file = std::fopen(html_file->c_str(), "wb");
    // written fails on an open failure, a short write, or an fclose error, which can report data
    // that was never flushed; each case raises below.
    bool written = file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
      throw rt::ComError(75, "stdcost",
                         TrFormatIf(!context.options.json, "Cannot write {}", *html_file));
    }
  }
  // In JSON, "html" is null when no page was asked for.
  if (context.options.json) {
    nlohmann::ordered_json doc = {
        {"requisition", RequisitionDoc(*requisition)},
        {"html", html_file ? nlohmann::ordered_json(*html_file) : nlohmann::ordered_json()}};
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
    return 0;
  }
  PrintRequisition(context.out, *requisition);
  if (html_file)
    std::fprintf(context.out, Tr("\nWrote the HTML report to %s.\n"), html_file->c_str());
  return 0;
}

}  // namespace

CommandSpec ReportCommand() {
  return {"report", "requisition INTERID [--html FILE [--force]]",
          N_("show an effect requisition: old and new costs, revaluation of stock and of work "
             "in process, totals"),
          RunReport,
          N_("Reads the requisition whose FID is INTERID and its entries. Writes nothing to\n"
             "the account set.\n"
             "  --html FILE  also write a self-contained HTML page (no network) with the\n"
             "               totals, a bar chart (inline SVG) of the largest revaluations\n"
             "               and every entry. It never writes over a database or the\n"
             "               files SQLite keeps beside one (-wal, -shm, -journal), and over\n"
             "               another existing file only when that is an earlier report\n"
             "  --force      replace an existing file that is not a report (exit 2 without)\n\n"
             "--json: {\"requisition\": {...}, \"html\": \"FILE\" or null}. Exit 1 when the\n"
             "requisition does not exist.\n\n"
             "Example: stdcost --db acct.db report requisition 1 --html req1.html\n")};
}

}  // namespace stdcost
