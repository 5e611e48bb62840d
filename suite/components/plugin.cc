// Entry point of the suite plug-in: the component registry calls it to learn the
// factories of the suite's components.
#include "runtime/com/registry.h"
#include "suite/components/components.h"

extern "C" __attribute__((visibility("default"))) void R7MRegisterComponents(
    rt::Registry* registry) {
  suite::RegisterSuiteComponents(*registry);
}
