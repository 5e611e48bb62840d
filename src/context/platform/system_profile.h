// The suite's system profile component ("ZephBase.SystemProfile"), late bound.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// Creates the component inside the caller's transaction (see object_context.h).
rt::ObjectPtr CreateSystemProfile();

// GetProfile(sDsn, category, key), the three texts passed by reference and
// unchanged; the stored value as the component gives it. Raises what it raises.
rt::Variant GetProfile(const rt::ObjectPtr& profile, const std::string& sDsn,
                       const std::string& category, const std::string& key);

}  // namespace r7m::platform
