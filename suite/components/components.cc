#include "suite/components/components.h"

namespace suite {
void RegisterSuiteComponents(rt::Registry&) {}
}  // namespace suite
