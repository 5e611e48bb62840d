// Built-in components of the runtime are registered when the runtime library loads,
// so that CreateObject finds them without any set-up by the caller.
#include "runtime/com/registry.h"
#include "runtime/host/shared_property.h"
#include "runtime/lumo/lumo.h"

namespace {
struct RuntimeRegistrations {
  RuntimeRegistrations() {
    rt::host::RegisterSharedPropertyManager();
    rt::lumo::RegisterLumoComponents();
  }
} const kRuntimeRegistrations;
}  // namespace
