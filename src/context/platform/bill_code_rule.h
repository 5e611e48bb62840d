// The suite's bill numbering component ("R7MBillCodeRule.clsBillCodeRule"), late
// bound. Numbers come from a numbering table that the component updates inside the
// caller's transaction.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// Creates the component plainly by ProgID.
rt::ObjectPtr CreateBillCodeRule();

// GetNewBillID(connect, request, True): a new bill number. `connect` and `request`
// are passed by reference and hold afterwards what the component left in them (the
// request to pass on the next call).
rt::Variant GetNewBillID(const rt::ObjectPtr& rule, rt::Variant& connect, rt::Variant& request);

// GetNewBillID(connect, request, flag, numbers): the four-argument form; `numbers`
// (a Dictionary) receives further numbers under the keys "1", "2", ... All four
// arguments come back as the component leaves them.
rt::Variant GetNewBillID(const rt::ObjectPtr& rule, rt::Variant& connect, rt::Variant& request,
                         rt::Variant& flag, rt::Variant& numbers);

}  // namespace r7m::platform
