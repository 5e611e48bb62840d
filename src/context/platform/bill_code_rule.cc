/*
 * Creates the bill numbering component by ProgID and wraps both forms of GetNewBillID. Each
 * wrapper copies its caller's Variants into the argument list, calls late bound, and writes the
 * by-reference arguments back.
 */
#include "src/context/platform/bill_code_rule.h"

#include <vector>

#include "runtime/com/registry.h"
#include "src/context/platform/late_call.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateBillCodeRule() { return rt::CreateObject(kBillCodeRuleProgId); }

rt::Variant GetNewBillID(const rt::ObjectPtr& rule, rt::Variant& connect, rt::Variant& request) {
  // The third argument is a fixed True; it is not handed back to the caller.
  std::vector<rt::Variant> args = {connect, request, rt::Variant(true)};
  rt::Variant number = CallByRef(rule, "GetNewBillID", args);
  // Written back only after the call returns; if the component raises, `connect` and `request`
  // keep what the caller passed.
  connect = args[0];
  request = args[1];
  return number;
}

rt::Variant GetNewBillID(const rt::ObjectPtr& rule, rt::Variant& connect, rt::Variant& request,
                         rt::Variant& flag, rt::Variant& numbers) {
  std::vector<rt::Variant> args = {connect, request, flag, numbers};
  rt::Variant number = CallByRef(rule, "GetNewBillID", args);
  connect = args[0];
  request = args[1];
  flag = args[2];
  numbers = args[3];
  return number;
}

}  // namespace r7m::platform
