// The host's shared property cache: process-wide groups of named and numbered
// properties whose values (objects too) live as long as the process. Each read and
// each write of a value is locked by itself (isolation mode 0); loads are not
// serialised. Late-bound under "MTxSpm.SharedPropertyGroupManager.1":
//   manager.CreatePropertyGroup(name, isoMode&, relMode&, exists&) -> group
//   group.CreateProperty(name, exists&), group.Property(name),
//   group.CreatePropertyByPosition(index, exists&), group.PropertyByPosition(index)
//   property.Value (get/put)
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/com/object.h"

namespace rt::host {

class SharedProperty : public Object {
 public:
  std::string ClassName() const override { return "SharedProperty"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  Variant Value() const;
  void SetValue(Variant value);

 private:
  mutable std::mutex mutex_;
  Variant value_;
};

class SharedPropertyGroup : public Object {
 public:
  std::string ClassName() const override { return "SharedPropertyGroup"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  std::shared_ptr<SharedProperty> CreateProperty(const std::string& name, bool* existed);
  // Raises when the property was never created.
  std::shared_ptr<SharedProperty> Property(const std::string& name);
  std::shared_ptr<SharedProperty> CreatePropertyByPosition(int32_t index, bool* existed);
  std::shared_ptr<SharedProperty> PropertyByPosition(int32_t index);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SharedProperty>> by_name_;  // lower-case names
  std::map<int32_t, std::shared_ptr<SharedProperty>> by_position_;
};

class SharedPropertyGroupManager : public Object {
 public:
  std::string ClassName() const override { return "SharedPropertyGroupManager"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override;
  // Process-wide groups; `existed` tells a first use from later ones.
  static std::shared_ptr<SharedPropertyGroup> CreatePropertyGroup(const std::string& name,
                                                                   bool* existed);
  // Drops every group (tests only: the host never forgets).
  static void ResetForTesting();
  // How many times the groups were dropped: a reader that keeps what it found in a
  // group compares this to tell a group it saw from one made since.
  static uint64_t Generation();
};

// Registers the manager under its ProgID (and the variant spelling).
void RegisterSharedPropertyManager();

}  // namespace rt::host
