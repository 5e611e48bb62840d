#include "tools/stdcost/para_defaults.h"

#include <algorithm>
#include <cstdio>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "src/context/cparse.h"
#include "src/period/year_period.h"
#include "src/stdcost/get_period_range.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/sql_trace.h"

namespace stdcost {
namespace {

constexpr char kSource[] = "stdcost";

void Set(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value,
         std::vector<std::string>* defaulted) {
  if (para.Lookup(key)) return;
  para.SetValue(key, std::move(value));
  defaulted->push_back(key);
}

bool Missing(const rt::lumo::Dictionary& para, const char* key) { return !para.Lookup(key); }

// A key of dctPara that the program reads as a whole number; a value given on the
// command line that is none is a usage error.
int32_t WholeNumberOf(const rt::lumo::Dictionary& para, const char* key) {
  rt::Variant value = para.Value(key);
  try {
    return value.ToLong();
  } catch (const rt::ComError&) {
    throw UsageError(std::string(key) + " must be a whole number, not '" + DisplayText(value) +
                     "'");
  }
}

void FillPeriod(const std::string& dsn, rt::lumo::Dictionary& para,
                std::vector<std::string>* defaulted) {
  if (Missing(para, "CurYear") || Missing(para, "CurPeriod")) {
    Period current = CurrentStdCostPeriod(dsn);
    Set(para, "CurYear", rt::Variant(current.year), defaulted);
    Set(para, "CurPeriod", rt::Variant(current.period), defaulted);
  }
}

// The first and last day of the period in dctPara, as YYYY-MM-DD texts.
std::pair<std::string, std::string> PeriodDays(const std::string& dsn,
                                               const rt::lumo::Dictionary& para) {
  int32_t year = WholeNumberOf(para, "CurYear");
  int32_t period = WholeNumberOf(para, "CurPeriod");
  double start = 0, after_end = 0;
  if (!r7m::pub_function::GetPeriodRange(dsn, year, period, start, after_end)) {
    throw rt::ComError(rt::kErrInvalidProcCall, kSource,
                       "The ledger calendar has no period " + r7m::YearPeriodText(year, period) +
                           "; give the dates yourself (DatBegin/DatEnd, DateBegin)");
  }
  return {rt::DateToText(start).substr(0, 10), rt::DateToText(after_end - 1).substr(0, 10)};
}

// A new requisition identifier, the counter moved on inside the caller's transaction.
int32_t NewRequisitionId(const std::string& connection_string) {
  auto connection = rt::data::Connection::Create();
  connection->SetCursorLocation(rt::data::kUseClient);
  connection->Open(connection_string);
  const std::string where = " WHERE FTableName = 'StdCost_EffectRequisition'";
  rt::Variant highest = connection->Execute("SELECT MAX(FID) FROM StdCost_EffectRequisition")
                            ->FieldValue(rt::Variant(int32_t{0}));
  int32_t next = highest.IsNull() || highest.IsEmpty() ? 1 : highest.ToLong() + 1;
  auto counter = connection->Execute("SELECT FMaxNum FROM ICMaxNum" + where);
  if (!counter->IsEOF()) {
    next = std::max(next, counter->FieldValue(rt::Variant(int32_t{0})).ToLong() + 1);
    connection->Execute("UPDATE ICMaxNum SET FMaxNum = " + std::to_string(next) + where);
  }
  connection->Close();
  return next;
}

}  // namespace

int32_t PeriodCount(const std::string& dsn) {
  TraceLabel label("stdcost: period count");
  rt::Variant value = ProfileValue(dsn, "GL", "PeriodCount");
  try {
    return value.IsEmpty() || (value.IsString() && value.ToString().empty()) ? 0 : value.ToLong();
  } catch (const rt::ComError&) {
    return 0;
  }
}

void CheckPeriodKey(const std::string& dsn, const rt::lumo::Dictionary& para) {
  if (!para.Lookup("CurPeriod")) return;
  const int32_t period = WholeNumberOf(para, "CurPeriod");
  const int32_t count = PeriodCount(dsn);
  if (count > 0 && period > count) {
    throw UsageError("CurPeriod must be a period from 1 to " + std::to_string(count) +
                     " (the account set's year has " + std::to_string(count) + " periods), not " +
                     std::to_string(period));
  }
}

void FillMakeRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                             std::vector<std::string>* defaulted) {
  TraceLabel label("stdcost: defaults");
  std::string connection_string = ConnectionStringOf(dsn);
  FillPeriod(dsn, para, defaulted);
  if (Missing(para, "InterID")) {
    Set(para, "InterID", rt::Variant(NewRequisitionId(connection_string)), defaulted);
  }
  Set(para, "ClassTypeID", rt::Variant(kEffectRequisitionClassType), defaulted);
  if (Missing(para, "BillNo")) {
    char number[32];
    std::snprintf(number, sizeof number, "SXSQ%06d", WholeNumberOf(para, "InterID"));
    Set(para, "BillNo", rt::Variant(std::string(number)), defaulted);
  }
  if (Missing(para, "DatBegin") || Missing(para, "DatEnd")) {
    auto [first, last] = PeriodDays(dsn, para);
    Set(para, "DatBegin", rt::Variant(first), defaulted);
    Set(para, "DatEnd", rt::Variant(last), defaulted);
  }
}

void FillApplyRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                              std::vector<std::string>* defaulted) {
  TraceLabel label("stdcost: defaults");
  std::string connection_string = ConnectionStringOf(dsn);
  if (Missing(para, "InterID")) {
    rt::Variant latest =
        QueryValue(connection_string, "SELECT MAX(FID) FROM StdCost_EffectRequisition");
    if (latest.IsNull() || latest.IsEmpty()) {
      throw rt::ComError(rt::kErrInvalidProcCall, kSource,
                         "There is no effect requisition to apply; make one with make-request");
    }
    Set(para, "InterID", rt::Variant(latest.ToLong()), defaulted);
  }
  // A requisition that does not exist would be applied to nothing and reported done.
  const int32_t id = WholeNumberOf(para, "InterID");
  if (QueryValue(connection_string,
                 "SELECT FID FROM StdCost_EffectRequisition WHERE FID = " + std::to_string(id))
          .IsEmpty()) {
    throw rt::ComError(
        rt::kErrInvalidProcCall, kSource,
        "There is no effect requisition " + std::to_string(id) + "; make-request makes one");
  }
  if (Missing(para, "CostTypeID")) {
    rt::Variant cost_type = QueryValue(
        connection_string,
        "SELECT FCostType FROM StdCost_EffectRequisition WHERE FID = " + std::to_string(id));
    if (cost_type.IsNull() || cost_type.IsEmpty()) {
      throw rt::ComError(
          rt::kErrInvalidProcCall, kSource,
          "The effect requisition " + std::to_string(id) + " names no cost type; give CostTypeID");
    }
    Set(para, "CostTypeID", rt::Variant(cost_type.ToLong()), defaulted);
  }
  FillPeriod(dsn, para, defaulted);
  if (Missing(para, "YearPeriod")) {
    Set(para, "YearPeriod",
        rt::Variant(
            r7m::YearPeriodText(WholeNumberOf(para, "CurYear"), WholeNumberOf(para, "CurPeriod"))),
        defaulted);
  }
  if (Missing(para, "DateBegin")) {
    Set(para, "DateBegin", rt::Variant(PeriodDays(dsn, para).first), defaulted);
  }
  Set(para, "Closed", rt::Variant(int32_t{0}), defaulted);
  if (Missing(para, "UserID")) {
    // A context without a whole-number UserID leaves the key out: the operation
    // reads it only to mark adjustment bills audited.
    r7m::CParse parse;
    parse.ParseString(dsn);
    try {
      Set(para, "UserID", rt::Variant(parse.UserID()), defaulted);
    } catch (const rt::ComError&) {
    }
  }
  Set(para, "InvTypeInterIDs", rt::Variant(std::string()), defaulted);
}

std::string DescribePara(const rt::lumo::Dictionary& para,
                         const std::vector<std::string>& defaulted) {
  std::string text;
  for (const auto& [key, value] : para.Items()) {
    if (!text.empty()) text += ' ';
    text += key + "=" + DisplayText(value);
    if (std::find(defaulted.begin(), defaulted.end(), key) != defaulted.end()) text += '*';
  }
  return text;
}

}  // namespace stdcost
