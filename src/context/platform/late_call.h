// Late-bound calls whose arguments come back: every argument of a late-bound call
// is passed by reference, and the suite's components hand values back through
// some of them.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/com/object.h"

namespace r7m::platform {

// Calls `method` on `target` with `args`; afterwards `args` holds what the callee
// left in them. Raises 91 when `target` is not set, and what the callee raises.
rt::Variant CallByRef(const rt::ObjectPtr& target, std::string_view method,
                      std::vector<rt::Variant>& args);

}  // namespace r7m::platform
