// The library as an in-process component server: its two public classes under
// their ProgIDs and class ids. They are registered when the library loads, and
// again through the exported entry point R7MRegisterComponents when a registry
// file names this library for one of them.
#pragma once

#include "runtime/com/registry.h"

namespace r7m::platform {

// Registers "R7MStdCostPublic.CMStdCostPublic" and "R7MStdCostPublic.CPeriodic".
void RegisterLibraryComponents(rt::Registry& registry);

}  // namespace r7m::platform
