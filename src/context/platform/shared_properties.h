// The host's shared property cache ("MTxSpm.SharedPropertyGroupManager.1"), late
// bound. Groups are opened with isolation mode 0 (each read and each write locked
// by itself) and release mode 1 (values live as long as the process); the existed
// flags tell the first use, which fills a cache, from later ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/com/object.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

// The group `name`, created on first use. `progid` is the manager's identifier as
// the call site writes it.
rt::ObjectPtr CreatePropertyGroup(const std::string& name, bool* existed,
                                  std::string_view progid = kSharedPropertyManagerProgId);
rt::ObjectPtr CreateProperty(const rt::ObjectPtr& group, const std::string& name, bool* existed);
rt::ObjectPtr CreatePropertyByPosition(const rt::ObjectPtr& group, int32_t index, bool* existed);
// An existing property; raises when it was never created.
rt::ObjectPtr Property(const rt::ObjectPtr& group, const std::string& name);
rt::ObjectPtr PropertyByPosition(const rt::ObjectPtr& group, int32_t index);
rt::Variant PropertyValue(const rt::ObjectPtr& property);
void SetPropertyValue(const rt::ObjectPtr& property, const rt::Variant& value);
// Changes only when the host drops every group (tests): what a reader kept from a
// group is still that group's while this stays the same.
uint64_t PropertyCacheGeneration();

}  // namespace r7m::platform
