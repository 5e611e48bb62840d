#include "src/context/platform/component_server.h"

#include <memory>

#include "src/period/c_periodic.h"
#include "src/stdcost/cm_std_cost_public.h"

namespace r7m::platform {

void RegisterLibraryComponents(rt::Registry& registry) {
  registry.Register(
      CMStdCostPublic::kProgId, [] { return std::make_shared<CMStdCostPublic>(); },
      CMStdCostPublic::kClassId);
  registry.Register(
      CPeriodic::kProgId, [] { return std::make_shared<CPeriodic>(); }, CPeriodic::kClassId);
}

namespace {
// Loading the library does no business work; it only tells the host its classes.
struct LoadTimeRegistration {
  LoadTimeRegistration() { RegisterLibraryComponents(rt::Registry::Instance()); }
} const kLoadTimeRegistration;
}  // namespace

}  // namespace r7m::platform

extern "C" __attribute__((visibility("default"))) void R7MRegisterComponents(
    rt::Registry* registry) {
  r7m::platform::RegisterLibraryComponents(*registry);
}
