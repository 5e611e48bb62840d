// Arguments of the public classes' late-bound members, converted as the automation
// layer converts a caller's Variants to a member's declared parameter types before
// the member runs: a missing required argument raises 449, a value that cannot take
// the declared type raises 13 (Null included) or 6. The errors carry `source`, the
// class that was called.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/com/object.h"

namespace r7m {

// Raises 450 unless `args` holds between `min` and `max` arguments.
void CheckArguments(std::span<rt::Variant> args, size_t min, size_t max, const std::string& source);

// Raises 438, "Object doesn't support this property or method: <what>".
[[noreturn]] void RaiseNoSuchMember(std::string_view what, const std::string& source);

// The argument at `index`; raises 449 when it is missing.
const rt::Variant& RequiredArg(std::span<rt::Variant> args, size_t index,
                               const std::string& source);

// A String parameter.
std::string TextArg(std::span<rt::Variant> args, size_t index, const std::string& source);
// A Long parameter (whole-number conversion rounds halves to even).
int32_t LongArg(std::span<rt::Variant> args, size_t index, const std::string& source);
// An optional Boolean parameter: `fallback` when missing.
bool OptionalBoolArg(std::span<rt::Variant> args, size_t index, bool fallback,
                     const std::string& source);
// An object parameter of class T: nullptr for a reference that is not set (or
// Empty); 13 for anything else that is not a T.
std::shared_ptr<rt::Object> ObjectArgBase(std::span<rt::Variant> args, size_t index,
                                          const std::string& source);
template <class T>
std::shared_ptr<T> ObjectArg(std::span<rt::Variant> args, size_t index, const std::string& source) {
  std::shared_ptr<rt::Object> object = ObjectArgBase(args, index, source);
  if (!object) return nullptr;
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) throw rt::ComError(rt::kErrTypeMismatch, source, "Type mismatch");
  return typed;
}

}  // namespace r7m
