// Creation of components inside the caller's transaction, through the object
// context of the current call (GetObjectContext().CreateInstance).
#pragma once

#include <string_view>

#include "runtime/com/object.h"

namespace r7m::platform {

// A new instance of `progid` that takes part in the caller's transaction. Raises 91
// outside a transactional call and the host's creation error 429 for an unknown
// ProgID.
rt::ObjectPtr CreateInTransaction(std::string_view progid);

}  // namespace r7m::platform
