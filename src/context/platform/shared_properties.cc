/*
 * Opens groups and properties in the host's shared property cache through late-bound calls. Each
 * Create call puts False in its last by-reference slot and, when an `existed` pointer is given,
 * reads back what the manager wrote there. Property and PropertyByPosition only look up what
 * exists, and the Value wrappers get and put the stored Variant. PropertyCacheGeneration reads the
 * host's manager class directly instead of going through a late-bound object.
 */
#include "src/context/platform/shared_properties.h"

#include <vector>

#include "runtime/com/registry.h"
#include "runtime/host/shared_property.h"
#include "src/context/platform/late_call.h"

namespace r7m::platform {
namespace {

// Isolation mode 0: each read and each write is locked by itself.
constexpr int32_t kLockSetGet = 0;
// Release mode 1: the values live as long as the process.
constexpr int32_t kProcessLifetime = 1;

}  // namespace

rt::ObjectPtr CreatePropertyGroup(const std::string& name, bool* existed, std::string_view progid) {
  // A new manager object is created on every call; the group is reached by name, not through a
  // kept manager.
  rt::ObjectPtr manager = rt::CreateObject(progid);
  std::vector<rt::Variant> args = {rt::Variant(name), rt::Variant(kLockSetGet),
                                   rt::Variant(kProcessLifetime), rt::Variant(false)};
  // The manager reports in the fourth argument whether the group already existed; a null `existed`
  // skips reading it.
  rt::ObjectPtr group = CallByRef(manager, "CreatePropertyGroup", args).ToObject();
  if (existed) *existed = args[3].ToBool();
  return group;
}

rt::ObjectPtr CreateProperty(const rt::ObjectPtr& group, const std::string& name, bool* existed) {
  std::vector<rt::Variant> args = {rt::Variant(name), rt::Variant(false)};
  rt::ObjectPtr property = CallByRef(group, "CreateProperty", args).ToObject();
  // The existed flag comes back in the second argument, the one that went in as False.
  if (existed) *existed = args[1].ToBool();
  return property;
}

rt::ObjectPtr CreatePropertyByPosition(const rt::ObjectPtr& group, int32_t index, bool* existed) {
  std::vector<rt::Variant> args = {rt::Variant(index), rt::Variant(false)};
  // The same as CreateProperty, except the property is named by position instead of by name.
  rt::ObjectPtr property = CallByRef(group, "CreatePropertyByPosition", args).ToObject();
  if (existed) *existed = args[1].ToBool();
  return property;
}

rt::ObjectPtr Property(const rt::ObjectPtr& group, const std::string& name) {
  return rt::Get(group, "Property", {rt::Variant(name)}).ToObject();
}

rt::ObjectPtr PropertyByPosition(const rt::ObjectPtr& group, int32_t index) {
  return rt::Get(group, "PropertyByPosition", {rt::Variant(index)}).ToObject();
}

rt::Variant PropertyValue(const rt::ObjectPtr& property) { return rt::Get(property, "Value"); }

void SetPropertyValue(const rt::ObjectPtr& property, const rt::Variant& value) {
  rt::Put(property, "Value", value);
}

uint64_t PropertyCacheGeneration() { return rt::host::SharedPropertyGroupManager::Generation(); }

}  // namespace r7m::platform
