/*
 * Keeps a process-wide cache of property groups, each holding properties found by case-insensitive
 * name or by integer position, and exposes it both as C++ calls and through late-bound Invoke. The
 * manager's static map owns the groups, and each group owns its properties through shared
 * pointers. Each property guards its value with its own mutex, so three separate locks apply and
 * none is held across another object's call. Create calls insert on first use and report through
 * `existed` whether the entry was already there, while lookups raise instead of creating.
 */
#include "runtime/host/shared_property.h"

#include <atomic>

#include "runtime/com/registry.h"

namespace rt::host {
namespace {

// Function-local static, so the mutex is built on first use whatever the static initialization
// order across files.
std::mutex& GroupsMutex() {
  static std::mutex m;
  return m;
}
std::atomic<uint64_t> generation{0};

std::map<std::string, std::shared_ptr<SharedPropertyGroup>>& Groups() {
  // Allocated with new and never deleted, so the map is not destroyed at process exit and its
  // groups stay reachable while the process runs.
  static auto* groups = new std::map<std::string, std::shared_ptr<SharedPropertyGroup>>();
  return *groups;
}

// Raised for a missing property, by name or by position, and for a missing group, always with the
// same error number; `what` is the name or the index as text.
[[noreturn]] void NoSuchProperty(const std::string& what) {
  throw ComError(static_cast<int32_t>(0x80110803), "SharedPropertyGroup",
                 "The shared property does not exist: " + what);
}

}  // namespace

Variant SharedProperty::Value() const {
  std::lock_guard lock(mutex_);
  return value_;
}

void SharedProperty::SetValue(Variant value) {
  std::lock_guard lock(mutex_);
  value_ = std::move(value);
}

// Only "Value" is handled here: a put needs exactly one argument and stores it, and any other call
// kind reads the value.
Variant SharedProperty::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  if (SameText(name, "Value")) {
    if (kind == CallKind::kPut) {
      CheckArgCount(args, 1, 1, "SharedProperty");
      SetValue(args[0]);
      return Variant();
    }
    return Value();
  }
  return Object::Invoke(name, kind, args);
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::CreateProperty(const std::string& name,
                                                                    bool* existed) {
  std::lock_guard lock(mutex_);
  // operator[] inserts an empty pointer for a new lower-cased key, so "Total" and "TOTAL" share
  // one slot; a null slot is what marks a first use.
  auto& slot = by_name_[Lower(name)];
  if (existed) *existed = slot != nullptr;
  if (!slot) slot = std::make_shared<SharedProperty>();
  return slot;
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::Property(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = by_name_.find(Lower(name));
  if (it == by_name_.end()) NoSuchProperty(name);
  return it->second;
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::CreatePropertyByPosition(int32_t index,
                                                                             bool* existed) {
  std::lock_guard lock(mutex_);
  // Positions have their own map, apart from names: position 1 and a property named "1" are two
  // different properties.
  auto& slot = by_position_[index];
  if (existed) *existed = slot != nullptr;
  if (!slot) slot = std::make_shared<SharedProperty>();
  return slot;
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::PropertyByPosition(int32_t index) {
  std::lock_guard lock(mutex_);
  auto it = by_position_.find(index);
  if (it == by_position_.end()) NoSuchProperty(std::to_string(index));
  return it->second;
}

Variant SharedPropertyGroup::Invoke(std::string_view name, CallKind kind, std::span<Variant> args) {
  bool existed = false;
  if (SameText(name, "CreateProperty")) {
    CheckArgCount(args, 1, 2, "SharedPropertyGroup");
    auto p = CreateProperty(args[0].ToString(), &existed);
    if (args.size() > 1) args[1] = Variant(existed);
    return Variant(ObjectPtr(p));
  }
  if (SameText(name, "Property")) {
    CheckArgCount(args, 1, 1, "SharedPropertyGroup");
    return Variant(ObjectPtr(Property(args[0].ToString())));
  }
  if (SameText(name, "CreatePropertyByPosition")) {
    CheckArgCount(args, 1, 2, "SharedPropertyGroup");
    auto p = CreatePropertyByPosition(args[0].ToLong(), &existed);
    if (args.size() > 1) args[1] = Variant(existed);
    return Variant(ObjectPtr(p));
  }
  if (SameText(name, "PropertyByPosition")) {
    CheckArgCount(args, 1, 1, "SharedPropertyGroup");
    return Variant(ObjectPtr(PropertyByPosition(args[0].ToLong())));
  }
  return Object::Invoke(name, kind, args);
}

std::shared_ptr<SharedPropertyGroup> SharedPropertyGroupManager::CreatePropertyGroup(
    const std::string& name, bool* existed) {
  // Held across the whole insert, so two threads creating the same name get one group and the
  // second sees existed set to true.
  std::lock_guard lock(GroupsMutex());
  auto& slot = Groups()[Lower(name)];
  if (existed) *existed = slot != nullptr;
  if (!slot) slot = std::make_shared<SharedPropertyGroup>();
  return slot;
}

void SharedPropertyGroupManager::ResetForTesting() {
  std::lock_guard lock(GroupsMutex());
  Groups().clear();
  // Bumped after clearing and under the lock; groups already handed out live on through their
  // holders' pointers but are no longer found, and the next create makes a fresh one.
  generation.fetch_add(1, std::memory_order_release);
}

uint64_t SharedPropertyGroupManager::Generation() {
  return generation.load(std::memory_order_acquire);
}

Variant SharedPropertyGroupManager::Invoke(std::string_view name, CallKind kind,
                                           std::span<Variant> args) {
  if (SameText(name, "CreatePropertyGroup")) {
    CheckArgCount(args, 1, 4, "SharedPropertyGroupManager");
    bool existed = false;
    auto g = CreatePropertyGroup(args[0].ToString(), &existed);
    // Isolation and release modes come back as the group has them: every group
    // of this host locks per access and lives for the process.
    if (args.size() > 1) args[1] = Variant(int32_t{0});
    if (args.size() > 2) args[2] = Variant(int32_t{1});
    if (args.size() > 3) args[3] = Variant(existed);
    return Variant(ObjectPtr(g));
  }
  if (SameText(name, "Group")) {
    CheckArgCount(args, 1, 1, "SharedPropertyGroupManager");
    bool existed = false;
    // The lock spans the find and the copy of the group pointer, so a concurrent reset cannot
    // clear the entry in between.
    std::lock_guard lock(GroupsMutex());
    auto it = Groups().find(Lower(args[0].ToString()));
    if (it == Groups().end()) NoSuchProperty(args[0].ToString());
    (void)existed;
    return Variant(ObjectPtr(it->second));
  }
  return Object::Invoke(name, kind, args);
}

// Both ProgIDs share one factory; each manager created is a new object, but all of them see the
// same static groups.
void RegisterSharedPropertyManager() {
  auto factory = [] { return std::make_shared<SharedPropertyGroupManager>(); };
  Registry::Instance().Register("MTxSpm.SharedPropertyGroupManager.1", factory);
  Registry::Instance().Register("MTxSpm.SharedPropertyGroupManager", factory);
}

}  // namespace rt::host
