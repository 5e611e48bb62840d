// stdcost requisitions: the effect requisitions of the account set, one line each,
// with their status, cost type, period and the revaluation they carry.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/sql_trace.h"
#include "tools/stdcost/text_table.h"
#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

// The period is the ledger period holding the request date.
constexpr char kListSql[] =
    "SELECT r.FID, r.FBillNo, r.FStatus, r.FCostType, r.FReQustDate, "
    "(SELECT MIN(p.FYear * 100 + p.FPeriod) FROM t_PeriodDate p WHERE r.FReQustDate >= "
    "p.FPeriodStart AND r.FReQustDate < DATEADD(day, 1, p.FPeriodEnd)), "
    "(SELECT COUNT(*) FROM StdCost_EffectRequisitionEntry e WHERE e.FID = r.FID), "
    "(SELECT SUM(e.FMarginAmount) FROM StdCost_EffectRequisitionEntry e WHERE e.FID = r.FID "
    "AND e.FInventoryType = 1), "
    "(SELECT SUM(e.FMarginAmount) FROM StdCost_EffectRequisitionEntry e WHERE e.FID = r.FID "
    "AND e.FInventoryType = 2) "
    "FROM StdCost_EffectRequisition r ORDER BY r.FID";

rt::Decimal AmountOf(const rt::Variant& value) {
  return value.IsNull() || value.IsEmpty() ? rt::Decimal() : value.ToDecimal();
}

// An amount at its two places, as a JSON number with exactly those digits.
nlohmann::ordered_json AmountJson(const rt::Decimal& amount) {
  return DecimalJson(amount, 2);
}

int RunRequisitions(CommandContext& context, const std::vector<std::string>& args) {
  // Options are checked before arguments, so an unknown option is reported as such rather than as
  // a surplus argument.
  RejectUnknownOptions(args, "requisitions");
  if (!args.empty()) throw UsageError(Tr("requisitions takes no arguments"));
  // Only a read DSN is required: the command runs one SELECT and writes nothing.
  std::string dsn = context.RequireReadDsn();
  TraceLabel label("stdcost: requisitions");
  // Columns by position: 0 FID, 1 bill number, 2 status, 3 cost type, 4 request date, 5 period
  // code, 6 entry count, 7 the revaluation of FInventoryType 1 entries (stock), 8 that of
  // FInventoryType 2 entries (WIP). Rows come in FID order.
  auto rows = Query(ConnectionStringOf(dsn), kListSql);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // There are ten headings, matched by the ten cells of each AddRow below. The flags are true for
  // the numeric columns: id, cost type, entries and the three amounts.
  TextTable table(
      {Tr("id"), Tr("bill"), Tr("status"), Tr("cost type"), Tr("period"), Tr("requested"),
       Tr("entries"), Tr("stock reval."), Tr("WIP reval."), Tr("total")},
      {true, false, false, true, false, false, true, true, true, true});
  // Each recordset row gives one JSON item and one table row, in the same order.
  for (const auto& row : rows->Rows()) {
    const int32_t id = row[0].ToLong();
    const int32_t status = row[2].ToLong();
    const int32_t cost_type = row[3].ToLong();
    // A NULL date stays empty and shows as '-' in the table and null in JSON. Otherwise only the
    // first ten characters of the displayed value are kept, the date part, as in the help's
    // 2011-09-30.
    const std::string date = row[4].IsNull() ? "" : DisplayText(row[4]).substr(0, 10);
    std::string period;
    // The period code is NULL when no t_PeriodDate row contains the request date, and the period
    // then stays empty. The subquery's MIN takes the earliest matching period if ranges overlap.
    if (!row[5].IsNull() && !row[5].IsEmpty()) {
      const int32_t code = row[5].ToLong();
      // The code is FYear * 100 + FPeriod, so 201109 splits into year 2011 and period 9.
      period = Period{code / 100, code % 100}.Text();
    }
    // SUM over no matching entries gives SQL NULL. AmountOf turns that into a default rt::Decimal,
    // so the total below is always formed from two decimals.
    const rt::Decimal stock = AmountOf(row[7]);
    const rt::Decimal wip = AmountOf(row[8]);
    const rt::Decimal total = stock + wip;
    // The JSON keeps status and its meaning as separate fields and gives the amounts at two
    // places. The table below joins the status and its translated meaning in one cell.
    nlohmann::ordered_json item = {
        {"interId", id},
        {"billNo", DisplayText(row[1])},
        {"status", status},
        {"statusMeaning", StatusMeaning(status)},
        {"costTypeId", cost_type},
        {"period", period.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(period)},
        {"requestDate", date.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(date)},
        {"entries", row[6].ToLong()},
        {"revaluation",
         {{"stock", AmountJson(stock)}, {"wip", AmountJson(wip)}, {"all", AmountJson(total)}}}};
    list.push_back(std::move(item));
    table.AddRow({std::to_string(id), DisplayText(row[1]),
                  std::to_string(status) + " " + Tr(StatusMeaning(status)),
                  std::to_string(cost_type), period.empty() ? "-" : period,
                  date.empty() ? "-" : date, std::to_string(row[6].ToLong()), FormatFixed(stock, 2),
                  FormatFixed(wip, 2), FormatFixed(total, 2)});
  }
  // JSON is printed even for an empty list, as {"requisitions": []}. The hint about make-request
  // is only for the text output.
  if (context.options.json) {
    std::fprintf(context.out, "%s\n", DumpJson(nlohmann::ordered_json{{"requisitions", list}}).c_str());
    return 0;
  }
  if (list.empty()) {
    std::fprintf(context.out, "%s", Tr("No effect requisition yet (make-request makes one).\n"));
    return 0;
  }
  table.Print(context.out, "");
  return 0;
}

}  // namespace

// The summary and details are marked with N_ for translation, and the manpage passes them through
// Tr when it prints them. The empty synopsis matches a command that takes nothing.
CommandSpec RequisitionsCommand() {
  return {"requisitions", "",
          N_("list the effect requisitions: status, cost type, period, entries and revaluation"),
          RunRequisitions,
          N_("One line per requisition of StdCost_EffectRequisition, by identifier: bill\n"
             "number, status (0: made by make-request, not approved; other values are set by\n"
             "the suite's other programs), cost type, the ledger period of its request date,\n"
             "the number of entries and the revaluation of stock, of work in process and\n"
             "both (two places). Reads only.\n"
             "--json: {\"requisitions\": [{\"interId\": N, \"billNo\": \"...\", \"status\": N,\n"
             "\"statusMeaning\": \"...\", \"costTypeId\": N, \"period\": \"2011.09\",\n"
             "\"requestDate\": \"2011-09-30\", \"entries\": N, \"revaluation\": {\"stock\": X,\n"
             "\"wip\": X, \"all\": X}}...]}.\n")};
}

}  // namespace stdcost
