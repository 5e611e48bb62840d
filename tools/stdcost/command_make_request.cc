// stdcost make-request KEY=VALUE...: MakeStdCostEffectRequest, new standard costs
// proposed as an effect requisition, shown with the revaluation it means.
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/key_values.h"
#include "tools/stdcost/para_defaults.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

// The order of checks means nothing reaches the database until the options, key names, value kinds
// and CostTypeID are all valid. The defaults, the operation and the read-back then run together
// inside RunWrite, which takes dry_run.
int RunMakeRequest(CommandContext& context, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  RejectUnknownOptions(args, "make-request");
  auto para = ParaFromArguments(args);
  // Each key the operation reads is listed with the kind its value must have; any key outside this
  // list is refused.
  CheckParaKeys(*para,
                {{"CostTypeID", KeyKind::kWholeNumber},
                 {"CurYear", KeyKind::kYear},
                 {"CurPeriod", KeyKind::kPeriod},
                 {"InterID", KeyKind::kWholeNumber},
                 {"ClassTypeID", KeyKind::kWholeNumber},
                 {"BillNo", KeyKind::kText},
                 {"DatBegin", KeyKind::kDate},
                 {"DatEnd", KeyKind::kDate}},
                "make-request");
  // CostTypeID is the one key with no fallback; every other key listed above is optional.
  if (!para->Lookup("CostTypeID")) {
    throw UsageError(Tr("make-request needs CostTypeID=N, the cost type whose costs it proposes"));
  }
  std::string dsn = context.RequireDsn();
  CheckPeriodKey(dsn, *para);
  std::string connection_string = ConnectionStringOf(dsn);

  // defaulted gathers the names of keys filled from the account set. The text output marks them
  // with * and the JSON output lists them under "defaults".
  std::vector<std::string> defaulted;
  bool made = false;
  // The requisition is read inside the transaction (a dry run shows what it would
  // write) and written out once the transaction is over, without being held.
  RequisitionSpool requisition(context.options.json ? RequisitionSpool::Form::kJson
                                                    : RequisitionSpool::Form::kText);
  // read stays false when nothing was made or the read-back failed; the JSON output then shows
  // null, and the text output prints no entries.
  bool read = false;
  WriteOutcome outcome = RunWrite(dsn, "MakeStdCostEffectRequest", dry_run, [&] {
    // Defaults are filled inside the same work as the operation, so an InterID chosen here is the
    // one the operation writes and the one read back below.
    FillMakeRequestDefaults(dsn, *para, &defaulted);
    r7m::CMStdCostPublic service;
    made = service.MakeStdCostEffectRequest(dsn, para);
    if (made) {
      TraceLabel label("stdcost: reading the requisition");
      // The InterID comes from para, either as the user gave it or as the default filling set it,
      // so the read follows the requisition just written.
      read = requisition.Read(connection_string, para->Value("InterID").ToLong());
    }
  });

  if (context.options.json) {
    nlohmann::ordered_json doc = {{"made", made},
                                  {"para", VariantJson(rt::Variant(rt::ObjectPtr(para)))},
                                  {"defaults", defaulted}};
    // The two halves are built as separate documents because the spool prints the requisition
    // straight to the output rather than handing back a JSON value.
    const std::string head = DumpJson(doc);
    doc = nlohmann::ordered_json::object();
    AddChangesJson(&doc, outcome);
    const std::string tail = DumpJson(doc);
    // {head members, "requisition": ..., tail members}
    std::fprintf(context.out, "%.*s, \"requisition\": ", static_cast<int>(head.size() - 1),
                 head.c_str());
    if (read) {
      requisition.Print(context.out);
    } else {
      std::fprintf(context.out, "null");
    }
    std::fprintf(context.out, ", %s\n", tail.c_str() + 1);
    return 0;
  }
  std::fprintf(context.out, Tr("Parameters: %s\n"), DescribePara(*para, defaulted).c_str());
  if (!defaulted.empty())
    std::fprintf(context.out, "%s", Tr("            (* taken from the account set)\n"));
  // When nothing qualifies, the run still exits 0: an empty proposal is an answer, not an error.
  if (!made) {
    std::fprintf(context.out,
                 Tr("\nNo item qualifies: for cost type %s every proposed cost is not above zero "
                    "or equals\nthe item's planned price after rounding. Nothing was written.\n"),
                 DisplayText(para->Value("CostTypeID")).c_str());
    return 0;
  }
  std::fprintf(context.out, "\n");
  if (read) requisition.Print(context.out);
  std::fprintf(context.out, "\n");
  PrintChanges(context.out, outcome);
  return 0;
}

}  // namespace

CommandSpec MakeRequestCommand() {
  return {"make-request",
          "KEY=VALUE... [--dry-run]",
          N_("propose new standard costs of a cost type as an effect requisition "
             "(MakeStdCostEffectRequest)"),
          RunMakeRequest,
          N_("Each KEY=VALUE becomes an entry of dctPara: digits that fit a Long (no leading\n"
             "zero) become a Long, anything else text. Keys the operation reads (any other\n"
             "key, or a value of the wrong kind, is refused with exit 2 before anything runs):\n"
             "  CostTypeID   required: the cost type whose new unit costs are proposed\n"
             "  CurYear, CurPeriod   default: the current standard-cost period\n"
             "  InterID      default: a new identifier (ICMaxNum counter, or highest FID + 1)\n"
             "  ClassTypeID  default: 1010203\n"
             "  BillNo       default: SXSQ and InterID in six digits\n"
             "  DatBegin, DatEnd     default: first and last day of CurYear/CurPeriod\n"
             "A purchased item's new cost is its standard price of the cost type, a made\n"
             "item's the cost type's calculated cost (once calculated); an item enters when\n"
             "the new cost, rounded to its price decimals, differs from its planned price.\n\n"
             "Output: the parameters (* marks defaults), the entries with old and new prices\n"
             "and amounts, the revaluation of stock on hand and of work in process, and the\n"
             "rows written. When no item qualifies nothing is written (exit 0).\n"
             "--json: {\"made\": B, \"para\": {...}, \"defaults\": [...], \"requisition\":\n"
             "{...} or null, \"dryRun\": B, \"committed\": B, \"changes\": [...]}.\n\n"
             "Example: stdcost --db acct.db make-request CostTypeID=2\n"),
          /*writes=*/true};
}

}  // namespace stdcost
