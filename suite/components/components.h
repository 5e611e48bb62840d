// The suite's outside components, registered under their ProgIDs.
#pragma once

#include "runtime/com/registry.h"

namespace suite {
// Registers every component of the suite with `registry`.
void RegisterSuiteComponents(rt::Registry& registry);
}  // namespace suite
