/*
 * Fills the keys a request's parameter dictionary lacks with defaults for making and for applying
 * a standard-cost effect requisition. Set writes a key only when it is absent and lists each key
 * it wrote in the optional defaulted vector, so a key the caller gave is never overwritten or
 * reported. Period keys come from the StdCost profile, dates from the ledger calendar, and
 * identifiers and cost types from the database. Each Fill function orders its steps so that a
 * derived key is filled only after the keys it reads from.
 */
#include <algorithm>
#include <cstdio>

#include "R7MStdCostDefaults.h"
#include "runtime/data/ado.h"
#include "src/context/cparse.h"
#include "src/period/year_period.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/get_period_range.h"

namespace r7m {
namespace {

constexpr char kSource[] = "R7MStdCostPublic.Defaults";

void Set(rt::lumo::Dictionary& para, const std::string& key, rt::Variant value,
         std::vector<std::string>* defaulted) {
  // A key the caller supplied is kept as it is, whatever its value, and is not added to defaulted.
  if (para.Lookup(key)) return;
  para.SetValue(key, std::move(value));
  if (defaulted != nullptr) defaulted->push_back(key);
}

bool Missing(const rt::lumo::Dictionary& para, const char* key) { return !para.Lookup(key); }

// Text of a value for error messages: Null shows as NULL and a value with no text conversion as
// "?", so building the message cannot raise an error of its own.
std::string ShownText(const rt::Variant& value) {
  if (value.IsNull()) return "NULL";
  try {
    return value.ToString();
  } catch (const rt::ComError&) {
    return "?";
  }
}

// A key of dctPara read as a whole number.
int32_t WholeNumberOf(const rt::lumo::Dictionary& para, const char* key) {
  rt::Variant value = para.Value(key);
  try {
    // A failed conversion becomes a type mismatch that names the key and shows the offending
    // value.
    return value.ToLong();
  } catch (const rt::ComError&) {
    throw ParaValueError(
        rt::kErrTypeMismatch, kSource,
        std::string(key) + " must be a whole number, not '" + ShownText(value) + "'");
  }
}

// The connection string is derived from the context text through CParse.
std::string ConnectionStringOf(const std::string& dsn) {
  CParse parse;
  parse.ParseString(dsn);
  return parse.ConStr();
}

std::shared_ptr<rt::data::Connection> Open(const std::string& connection_string) {
  auto connection = rt::data::Connection::Create();
  connection->SetCursorLocation(rt::data::kUseClient);
  connection->Open(connection_string);
  return connection;
}

// The first column of the first row, or Empty when there is none.
rt::Variant FirstValue(const std::string& connection_string, const std::string& sql) {
  auto connection = Open(connection_string);
  auto rows = connection->Execute(sql);
  rt::Variant value;
  if (rows && rows->State() == rt::data::kStateOpen && !rows->IsEOF()) {
    value = rows->FieldValue(rt::Variant(int32_t{0}));
  }
  // The connection is closed before returning; the Variant already holds the read value.
  connection->Close();
  return value;
}

void FillPeriod(const std::string& dsn, rt::lumo::Dictionary& para,
                std::vector<std::string>* defaulted) {
  // When either key is absent both are read from the profile, but Set keeps the one the caller
  // gave, so a given CurYear without CurPeriod is paired with the profile's period.
  if (Missing(para, "CurYear") || Missing(para, "CurPeriod")) {
    auto [year, period] = CurrentStdCostPeriod(dsn);
    Set(para, "CurYear", rt::Variant(year), defaulted);
    Set(para, "CurPeriod", rt::Variant(period), defaulted);
  }
}

std::pair<std::string, std::string> ParaPeriodDays(const std::string& dsn,
                                                   const rt::lumo::Dictionary& para) {
  return PeriodDays(dsn, WholeNumberOf(para, "CurYear"), WholeNumberOf(para, "CurPeriod"));
}

}  // namespace

std::pair<int32_t, int32_t> CurrentStdCostPeriod(const std::string& dsn) {
  auto whole = [&](const char* key) {
    CMStdCostPublic service;
    // Each entry is read through a fresh CMStdCostPublic; a failed conversion is raised again with
    // the original error number and this file's source.
    rt::Variant value = service.GetSystemProfile(dsn, "StdCost", key);
    try {
      return value.ToLong();
    } catch (const rt::ComError& e) {
      throw rt::ComError(e.Number(), kSource,
                         std::string("The profile entry StdCost ") + key +
                             " holds no whole number ('" + ShownText(value) +
                             "'); set-period makes a period current again");
    }
  };
  int32_t year = whole("CurrentYear");
  return {year, whole("CurrentPeriod")};
}

std::pair<std::string, std::string> PeriodDays(const std::string& dsn, int32_t year,
                                               int32_t period) {
  double start = 0, after_end = 0;
  // GetPeriodRange fills the first day and the day after the last day; false means the calendar
  // has no such period.
  if (!pub_function::GetPeriodRange(dsn, year, period, start, after_end)) {
    throw rt::ComError(rt::kErrInvalidProcCall, kSource,
                       "The ledger calendar has no period " + YearPeriodText(year, period) +
                           "; give the dates yourself (DatBegin/DatEnd, DateBegin)");
  }
  // One day is subtracted from after_end to get the last day of the period, and only the first ten
  // characters of each date text are kept.
  return {rt::DateToText(start).substr(0, 10), rt::DateToText(after_end - 1).substr(0, 10)};
}

int32_t NextRequisitionId(const std::string& dsn) {
  auto connection = Open(ConnectionStringOf(dsn));
  const std::string where = " WHERE FTableName = 'StdCost_EffectRequisition'";
  // The counter moves first: its row stays locked until the caller's transaction ends,
  // so a second caller (another process or server on the same database) waits here and
  // then reads what the first one committed, instead of picking the same number.
  int32_t moved = 0;
  // moved is 0 when ICMaxNum has no row for this table; the counter is then neither read nor
  // raised.
  connection->Execute("UPDATE ICMaxNum SET FMaxNum = FMaxNum + 1" + where, &moved);
  rt::Variant highest = connection->Execute("SELECT MAX(FID) FROM StdCost_EffectRequisition")
                            ->FieldValue(rt::Variant(int32_t{0}));
  // One above the largest FID, or 1 on an empty table. With a counter, the larger value wins:
  // MAX(FID) 41 and counter 45 give 45; MAX(FID) 50 and counter 45 set the counter to 51 and
  // return 51.
  int32_t next = highest.IsNull() || highest.IsEmpty() ? 1 : highest.ToLong() + 1;
  if (moved > 0) {
    auto counter = connection->Execute("SELECT FMaxNum FROM ICMaxNum" + where);
    const int32_t counted = counter->FieldValue(rt::Variant(int32_t{0})).ToLong();
    counter.reset();
    if (next > counted) {
      connection->Execute("UPDATE ICMaxNum SET FMaxNum = " + std::to_string(next) + where);
    } else {
      next = counted;
    }
  }
  connection->Close();
  return next;
}

std::string RequisitionBillNo(int32_t id) {
  char number[32];
  // Id 42 gives SXSQ000042; an id of more than six digits is printed in full.
  std::snprintf(number, sizeof number, "SXSQ%06d", id);
  return number;
}

void FillMakeRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                             std::vector<std::string>* defaulted) {
  // The period comes first because DatBegin/DatEnd are derived from it, and InterID before BillNo
  // because the bill number is built from it.
  FillPeriod(dsn, para, defaulted);
  if (Missing(para, "InterID"))
    Set(para, "InterID", rt::Variant(NextRequisitionId(dsn)), defaulted);
  Set(para, "ClassTypeID", rt::Variant(kEffectRequisitionClassType), defaulted);
  if (Missing(para, "BillNo")) {
    // A caller-given InterID that is not a whole number raises a type mismatch here.
    Set(para, "BillNo", rt::Variant(RequisitionBillNo(WholeNumberOf(para, "InterID"))), defaulted);
  }
  // Both dates are refilled when either is absent; Set keeps the one the caller gave.
  if (Missing(para, "DatBegin") || Missing(para, "DatEnd")) {
    auto [first, last] = ParaPeriodDays(dsn, para);
    Set(para, "DatBegin", rt::Variant(first), defaulted);
    Set(para, "DatEnd", rt::Variant(last), defaulted);
  }
}

void FillApplyRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                              std::vector<std::string>* defaulted) {
  std::string connection_string = ConnectionStringOf(dsn);
  if (Missing(para, "InterID")) {
    // Without an InterID the requisition with the highest FID is applied.
    rt::Variant latest =
        FirstValue(connection_string, "SELECT MAX(FID) FROM StdCost_EffectRequisition");
    if (latest.IsNull() || latest.IsEmpty()) {
      throw rt::ComError(rt::kErrInvalidProcCall, kSource,
                         "There is no effect requisition to apply; make one with "
                         "MakeStdCostEffectRequest (stdcost make-request)");
    }
    Set(para, "InterID", rt::Variant(latest.ToLong()), defaulted);
  }
  // A requisition that does not exist would be applied to nothing and reported done.
  const int32_t id = WholeNumberOf(para, "InterID");
  const std::string of_id = " FROM StdCost_EffectRequisition WHERE FID = " + std::to_string(id);
  // FirstValue gives Empty when the query returns no row.
  if (FirstValue(connection_string, "SELECT FID" + of_id).IsEmpty()) {
    throw rt::ComError(rt::kErrInvalidProcCall, kSource,
                       "There is no effect requisition " + std::to_string(id) +
                           "; MakeStdCostEffectRequest (stdcost make-request) makes one");
  }
  if (Missing(para, "CostTypeID")) {
    // The cost type defaults to the one stored on the requisition itself.
    rt::Variant cost_type = FirstValue(connection_string, "SELECT FCostType" + of_id);
    if (cost_type.IsNull() || cost_type.IsEmpty()) {
      throw rt::ComError(
          rt::kErrInvalidProcCall, kSource,
          "The effect requisition " + std::to_string(id) + " names no cost type; give CostTypeID");
    }
    Set(para, "CostTypeID", rt::Variant(cost_type.ToLong()), defaulted);
  }
  FillPeriod(dsn, para, defaulted);
  // YearPeriod is built from CurYear/CurPeriod, so it follows FillPeriod.
  if (Missing(para, "YearPeriod")) {
    Set(para, "YearPeriod",
        rt::Variant(
            YearPeriodText(WholeNumberOf(para, "CurYear"), WholeNumberOf(para, "CurPeriod"))),
        defaulted);
  }
  if (Missing(para, "DateBegin")) {
    Set(para, "DateBegin", rt::Variant(ParaPeriodDays(dsn, para).first), defaulted);
  }
  // Closed defaults to 0 and InvTypeInterIDs to empty text, both only when absent.
  Set(para, "Closed", rt::Variant(int32_t{0}), defaulted);
  if (Missing(para, "UserID")) {
    // A context without a whole-number UserID leaves the key out: the operation reads
    // it only to mark adjustment bills audited.
    CParse parse;
    parse.ParseString(dsn);
    try {
      Set(para, "UserID", rt::Variant(parse.UserID()), defaulted);
    } catch (const rt::ComError&) {
    }
  }
  Set(para, "InvTypeInterIDs", rt::Variant(std::string()), defaulted);
}

}  // namespace r7m
