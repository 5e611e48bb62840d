// The values that make-request and apply-request put into dctPara when the user
// leaves a key out, all read from the account set inside the command's transaction by
// the library's shared defaults (R7MStdCostDefaults.h):
//
//   make-request:  CurYear, CurPeriod  the current standard-cost period ("StdCost"
//                                      profile entries CurrentYear, CurrentPeriod)
//                  InterID             a new identifier: the ICMaxNum counter of
//                                      StdCost_EffectRequisition moved on by one, or
//                                      the highest FID + 1 when that is higher
//                  ClassTypeID         1010203, the bill class of effect requisitions
//                  BillNo              "SXSQ" and InterID in six digits ("SXSQ000001")
//                  DatBegin, DatEnd    the first and last day of CurYear/CurPeriod in
//                                      the ledger calendar
//   apply-request: InterID             the highest requisition FID (the latest made)
//                  CostTypeID          that requisition's cost type
//                  CurYear, CurPeriod  as above; YearPeriod their year-period text
//                  DateBegin           the first day of CurYear/CurPeriod
//                  Closed              0 (the period is open)
//                  UserID              the context's UserID
//                  InvTypeInterIDs     "" (no planned-price adjustment bills)
#pragma once

#include <string>
#include <vector>

#include "runtime/lumo/lumo.h"

namespace stdcost {

// The number of periods of the account set's year ("GL" "PeriodCount"), or 0 when the
// profile holds none.
int32_t PeriodCount(const std::string& dsn);

// Raises UsageError when `para` holds a CurPeriod beyond the account set's period
// count.
void CheckPeriodKey(const std::string& dsn, const rt::lumo::Dictionary& para);

// Fills the keys of `para` that make-request leaves to defaults; appends their names
// to `defaulted`. Moves the ICMaxNum counter when it picks InterID (inside the
// caller's transaction, so a dry run or a requisition without items gives the number
// back). Raises ComError when the profile or the calendar cannot give a value.
void FillMakeRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                             std::vector<std::string>* defaulted);

// The same for apply-request. Raises ComError when there is no requisition to
// default to.
void FillApplyRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                              std::vector<std::string>* defaulted);

// "KEY=VALUE KEY=VALUE ..." with a "*" after each defaulted key's value.
std::string DescribePara(const rt::lumo::Dictionary& para,
                         const std::vector<std::string>& defaulted);

}  // namespace stdcost
