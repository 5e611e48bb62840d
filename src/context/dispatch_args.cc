/*
 * Converts the Variants of a late-bound call into the parameter values that public members
 * declare, and raises COM errors under the caller's `source`. Each typed accessor first gets the
 * argument: RequiredArg for the required ones, rt::HasArg for the optional Boolean. It then
 * rejects Null, objects and arrays with 13 and converts the rest. A conversion error is raised
 * again under `source`, with its number and description kept.
 */
#include "src/context/dispatch_args.h"

namespace r7m {
namespace {

// Marked noreturn so each accessor can raise 13 from a one-line condition without a return path
// after it.
[[noreturn]] void Mismatch(const std::string& source) {
  throw rt::ComError(rt::kErrTypeMismatch, source, "Type mismatch");
}

}  // namespace

void CheckArguments(std::span<rt::Variant> args, size_t min, size_t max,
                    const std::string& source) {
  rt::CheckArgCount(args, min, max, source);
}

const rt::Variant& RequiredArg(std::span<rt::Variant> args, size_t index,
                               const std::string& source) {
  // An index past the end counts as not given, just like an explicitly missing argument, so a
  // short argument list gets 449 and never reads out of range.
  if (index >= args.size() || args[index].IsMissing()) {
    throw rt::ComError(rt::kErrArgNotOptional, source, "Argument not optional");
  }
  return args[index];
}

std::string TextArg(std::span<rt::Variant> args, size_t index, const std::string& source) {
  const rt::Variant& value = RequiredArg(args, index, source);
  if (value.IsNull() || value.IsObject() || value.IsArray()) Mismatch(source);
  try {
    return value.ToString();
  } catch (const rt::ComError& e) {
    throw rt::ComError(e.Number(), source, e.Description());
  }
}

int32_t LongArg(std::span<rt::Variant> args, size_t index, const std::string& source) {
  const rt::Variant& value = RequiredArg(args, index, source);
  if (value.IsNull() || value.IsObject() || value.IsArray()) Mismatch(source);
  try {
    return value.ToLong();
  } catch (const rt::ComError& e) {
    throw rt::ComError(e.Number(), source, e.Description());
  }
}

bool OptionalBoolArg(std::span<rt::Variant> args, size_t index, bool fallback,
                     const std::string& source) {
  // A missing optional argument returns `fallback` before any type check; a Null that is actually
  // passed still raises 13.
  if (!rt::HasArg(args, index)) return fallback;
  const rt::Variant& value = args[index];
  if (value.IsNull() || value.IsObject() || value.IsArray()) Mismatch(source);
  try {
    return value.ToBool();
  } catch (const rt::ComError& e) {
    throw rt::ComError(e.Number(), source, e.Description());
  }
}

std::shared_ptr<rt::Object> ObjectArgBase(std::span<rt::Variant> args, size_t index,
                                          const std::string& source) {
  const rt::Variant& value = RequiredArg(args, index, source);
  if (value.IsEmpty()) return nullptr;  // as the automation layer coerces Empty to Nothing
  // Null, text, numbers and anything else that is neither Empty nor an object raise 13 here;
  // ObjectArg checks the class afterwards.
  if (!value.IsObject()) Mismatch(source);
  return value.ToObject();
}

void RaiseNoSuchMember(std::string_view what, const std::string& source) {
  throw rt::ComError(rt::kErrNotSupported, source,
                     "Object doesn't support this property or method: " + std::string(what));
}

}  // namespace r7m
