// "R7MBillCodeRule.clsBillCodeRule": new bill numbers by bill type.
//
// Each bill type has a rule in t_BillCodeRule: a number is FPrefix followed by the
// serial written with at least FSerialLength digits (zero-padded); FCurNo is the last
// serial given out and each number moves it by FStep. The counter is moved by an
// UPDATE on a connection that enlists in the caller's host transaction, so numbers
// are unique per bill type under concurrent callers (the row stays locked until the
// caller's transaction ends) and a caller that rolls back gives its numbers back.
// Called outside any transaction, the component runs in a short transaction of its
// own. Within one transaction, repeated calls for a bill type take serials in growing
// blocks and give out of them; before the transaction commits, serials taken and not
// given are handed back, so the committed counter is the last number given.
//
//   GetNewBillID(connect, request&, taken& [, more&]) -> the new bill number (text).
//     connect: a context property string with "ConnectString" (other keys ignored).
//     request: a Dictionary with "FBillType" (required, whole number) and optionally
//       "MoreBillID" (Boolean: give "BillNumber" numbers instead of one),
//       "BillNumber" (how many, 1 to 10000) and "AutoUpdateCurNo" (Boolean, default
//       True: move the counter; False only tells the next number(s) and writes
//       nothing). "FDate" is accepted and not used: serials do not restart by date.
//     taken: whatever the caller passes (the period close passes True); receives True
//       when the numbers were taken, False when they were only looked at.
//     more: a Dictionary that receives every number given, under "1", "2", ...
//   The result is the first number given. No rule for the bill type, or a rule whose
//   step is not positive or whose counter would pass 2147483647, raises
//   kErrNoBillCodeRule and moves nothing; a request that is not a Dictionary or
//   carries no whole-number bill type raises 13; a count out of range raises 5.
//
// Thread safety: instances keep no state (the blocks belong to the host transaction,
// which belongs to one thread); one per thread, as the host gives them.
#pragma once

#include "runtime/com/object.h"

namespace suite {

rt::ObjectPtr CreateBillCodeRule();

}  // namespace suite
