// Late-bound dispatch: every component, ours included, can be called by method or
// property name with Variant arguments. Arguments are passed by reference: a callee
// may write into any of them, which is how by-reference parameters come back.
// Omitted optional arguments are Variant::Missing().
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"

namespace rt {

enum class CallKind { kMethod, kGet, kPut };

// Base of every component. Thread safety: as the concrete class states; most are
// apartment objects used by one thread at a time.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // Name of the class as the component world knows it (for messages).
  virtual std::string ClassName() const = 0;
  // Calls a member by name (letter case ignored). Raises 438 for an unknown member,
  // 450 for a wrong argument count, and whatever the member raises.
  virtual Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args);
  // Dispatch ids, for callers that bind by number. -1 when unknown.
  virtual int32_t GetIdOfName(std::string_view name) const;
  virtual Variant InvokeById(int32_t dispid, CallKind kind, std::span<Variant> args);
};

// Convenience for callers: a late-bound call with arguments passed by value.
Variant Call(const ObjectPtr& target, std::string_view name, std::vector<Variant> args = {});
// Property read and write by name.
Variant Get(const ObjectPtr& target, std::string_view name, std::vector<Variant> args = {});
void Put(const ObjectPtr& target, std::string_view name, Variant value,
         std::vector<Variant> index = {});

// Case-insensitive text equality of ASCII letters (identifiers, ProgIDs, keys).
bool SameText(std::string_view a, std::string_view b);
// `s` with its ASCII letters in lower case.
std::string Lower(std::string_view s);
// `s` with its ASCII letters in upper case.
std::string Upper(std::string_view s);
// `name` between double quotes, each double quote inside doubled: a quoted SQL name
// (a CSV field is quoted the same way).
std::string QuoteName(std::string_view name);

// The argument at `i`, or Missing when the caller passed fewer.
inline Variant& ArgAt(std::span<Variant> args, size_t i) {
  static thread_local Variant missing;
  if (i < args.size()) return args[i];
  missing = Variant::Missing();
  return missing;
}
inline bool HasArg(std::span<Variant> args, size_t i) {
  return i < args.size() && !args[i].IsMissing();
}

// A table of members for a class T, so that Invoke is one lookup. Each member is
// called with the object, the call kind and the arguments.
template <class T>
class DispatchTable {
 public:
  using Fn = std::function<Variant(T&, CallKind, std::span<Variant>)>;
  struct Entry {
    std::string name;
    int32_t dispid;
    Fn fn;
  };
  DispatchTable(std::initializer_list<Entry> entries) : entries_(entries) {}

  const Entry* Find(std::string_view name) const {
    for (const auto& e : entries_)
      if (SameText(e.name, name)) return &e;
    return nullptr;
  }
  const Entry* FindId(int32_t id) const {
    for (const auto& e : entries_)
      if (e.dispid == id) return &e;
    return nullptr;
  }
  Variant Invoke(T& self, std::string_view name, CallKind kind, std::span<Variant> args) const {
    const Entry* e = Find(name);
    if (e == nullptr) {
      throw ComError(kErrNotSupported, self.ClassName(),
                     "Object doesn't support this property or method: " + std::string(name));
    }
    return e->fn(self, kind, args);
  }
  Variant InvokeId(T& self, int32_t id, CallKind kind, std::span<Variant> args) const {
    const Entry* e = FindId(id);
    if (e == nullptr) {
      throw ComError(kErrNotSupported, self.ClassName(), "Unknown dispatch id");
    }
    return e->fn(self, kind, args);
  }
  int32_t IdOf(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->dispid : -1;
  }

 private:
  std::vector<Entry> entries_;
};

// Raises 450 unless the argument count lies in [min, max].
void CheckArgCount(std::span<Variant> args, size_t min, size_t max, const std::string& source);

}  // namespace rt
