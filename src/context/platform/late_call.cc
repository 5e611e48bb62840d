/*
 * Invokes a method late bound with an argument vector that the callee can change in place.
 */
#include "src/context/platform/late_call.h"

namespace r7m::platform {

rt::Variant CallByRef(const rt::ObjectPtr& target, std::string_view method,
                      std::vector<rt::Variant>& args) {
  if (!target) {
    // Raised with an empty source, so CaughtError on the public path gives it the operation's own
    // source.
    throw rt::ComError(rt::kErrObjectNotSet, "", "Object variable or With block variable not set");
  }
  return target->Invoke(method, rt::CallKind::kMethod, args);
}

}  // namespace r7m::platform
