/*
 * Gives every component a default late-bound surface that rejects all names with 438, plus the
 * free helpers callers use around it. Call, Get and Put raise 91 for a null target and pass a
 * by-value argument vector as the span Invoke writes into. ASCII case folding, SQL-style quoting
 * and argument-count checks serve the member tables.
 */
#include "runtime/com/object.h"


namespace rt {

Variant Object::Invoke(std::string_view name, CallKind, std::span<Variant>) {
  throw ComError(kErrNotSupported, ClassName(),
                 "Object doesn't support this property or method: " + std::string(name));
}

int32_t Object::GetIdOfName(std::string_view) const { return -1; }

Variant Object::InvokeById(int32_t, CallKind, std::span<Variant>) {
  throw ComError(kErrNotSupported, ClassName(), "Unknown dispatch id");
}

namespace {
ObjectPtr Require(const ObjectPtr& target) {
  if (!target) throw ComError(kErrObjectNotSet, "", "Object variable or With block variable not set");
  return target;
}
}  // namespace

Variant Call(const ObjectPtr& target, std::string_view name, std::vector<Variant> args) {
  // The span views this function's own copy of args, so values a callee writes back are lost when
  // the call returns.
  return Require(target)->Invoke(name, CallKind::kMethod, args);
}

Variant Get(const ObjectPtr& target, std::string_view name, std::vector<Variant> args) {
  return Require(target)->Invoke(name, CallKind::kGet, args);
}

void Put(const ObjectPtr& target, std::string_view name, Variant value, std::vector<Variant> index) {
  // The new value goes after any index arguments, so the member sees index..., value with the
  // value last.
  index.push_back(std::move(value));
  Require(target)->Invoke(name, CallKind::kPut, index);
}

// Names and keys are compared and case-folded in ASCII, as tolower() and toupper() do in
// the "C" locale and for single bytes in a UTF-8 one, whatever the process's locale;
// folding inline spares a library call per character.
namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Equal bytes match without folding; bytes outside A-Z and a-z must match exactly, so
    // non-ASCII letters of different case differ.
    if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void CheckArgCount(std::span<Variant> args, size_t min, size_t max, const std::string& source) {
  // Both bounds are inclusive; min equal to max demands an exact count.
  if (args.size() < min || args.size() > max) {
    throw ComError(kErrWrongArgCount, source, "Wrong number of arguments or invalid property assignment");
  }
}

}  // namespace rt
