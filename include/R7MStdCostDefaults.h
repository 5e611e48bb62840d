// The values of dctPara that a caller of MakeStdCostEffectRequest and
// ApplyStdCostEffectRequest may leave to the account set, worked out as the stdcost
// program does. Every value is read inside the caller's transaction when there is one
// (open one with rt::host::RunTransactional around the defaults and the operation, so
// that the identifier taken and the requisition made commit or roll back together).
//
//   For MakeStdCostEffectRequest (FillMakeRequestDefaults):
//     CurYear, CurPeriod  the current standard-cost period (profile "StdCost"
//                         CurrentYear, CurrentPeriod)
//     InterID             a new requisition identifier (NextRequisitionId)
//     ClassTypeID         kEffectRequisitionClassType
//     BillNo              RequisitionBillNo(InterID): "SXSQ000001"
//     DatBegin, DatEnd    the first and last day of CurYear/CurPeriod in the ledger
//                         calendar (PeriodDays), as "YYYY-MM-DD"
//   For ApplyStdCostEffectRequest (FillApplyRequestDefaults):
//     InterID             the latest requisition (highest FID); it must exist
//     CostTypeID          that requisition's cost type
//     CurYear, CurPeriod  as above; YearPeriod their year-period text ("2011.09")
//     DateBegin           the first day of CurYear/CurPeriod
//     Closed              0 (the period is open)
//     UserID              the context's UserID, when it is a whole number
//     InvTypeInterIDs     "" (no planned-price adjustment bills)
//
// A key already in dctPara is kept as it is. `dsn` is the context property string.
// Errors: ParaValueError when a value the caller gave cannot be used (a period that is
// not a whole number); rt::ComError when the account set cannot give a value (no
// current period, a period the calendar lacks, no requisition to apply).
// Thread safety: one call per thread; calls on different threads use their own
// connections.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/lumo/lumo.h"

namespace r7m {

// The bill class of effect requisitions.
inline constexpr int32_t kEffectRequisitionClassType = 1010203;

// A value given in dctPara that the defaults cannot use; Description() says which key.
class ParaValueError : public rt::ComError {
 public:
  using rt::ComError::ComError;
};

// Fills the keys of `para` that MakeStdCostEffectRequest may leave to defaults and
// appends the names of those it filled to `defaulted` (may be null). Moves the
// requisition counter when it picks InterID: inside a transaction, a rollback gives the
// number back.
void FillMakeRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                             std::vector<std::string>* defaulted);

// The same for ApplyStdCostEffectRequest.
void FillApplyRequestDefaults(const std::string& dsn, rt::lumo::Dictionary& para,
                              std::vector<std::string>* defaulted);

// A new requisition identifier: the ICMaxNum counter of StdCost_EffectRequisition moved
// on by one, or the highest FID + 1 when that is higher (the counter is updated).
int32_t NextRequisitionId(const std::string& dsn);

// The bill number of requisition `id`: "SXSQ" and the identifier in six digits.
std::string RequisitionBillNo(int32_t id);

// The first and last day of `period` of `year` in the ledger calendar, "YYYY-MM-DD".
// Raises rt::ComError when the calendar has no such period.
std::pair<std::string, std::string> PeriodDays(const std::string& dsn, int32_t year,
                                               int32_t period);

// The current standard-cost period: {year, period}. Raises rt::ComError when the
// profile holds no whole numbers.
std::pair<int32_t, int32_t> CurrentStdCostPeriod(const std::string& dsn);

}  // namespace r7m
