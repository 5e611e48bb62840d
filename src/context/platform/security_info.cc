/*
 * Creates the security component inside the caller's transaction and wraps its GetCurrentUserID
 * and AccessCheck calls.
 */
#include "src/context/platform/security_info.h"

#include <vector>

#include "src/context/platform/late_call.h"
#include "src/context/platform/object_context.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateSecurityInfo() { return CreateInTransaction(kSecurityInfoProgId); }

rt::Variant GetCurrentUserID(const rt::ObjectPtr& security, const std::string& context) {
  return rt::Call(security, "GetCurrentUserID", {rt::Variant(context)});
}

rt::Variant AccessCheck(const rt::ObjectPtr& security, const std::string& context,
                        rt::Variant& first, rt::Variant& second, rt::Variant& third,
                        rt::Variant& text) {
  // Argument order: the context, three by-reference values at 1 to 3, a fixed True at 4, and the
  // text at 5.
  std::vector<rt::Variant> args = {rt::Variant(context), first, second, third,
                                   rt::Variant(true),    text};
  rt::Variant result = CallByRef(security, "AccessCheck", args);
  // Indexes 0 and 4 are not copied back, so the context and the fixed True never return; nothing
  // is written back when the call raises.
  first = args[1];
  second = args[2];
  third = args[3];
  text = args[5];
  return result;
}

}  // namespace r7m::platform
