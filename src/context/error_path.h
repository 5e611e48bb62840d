// The error path shared by every public operation of the library.
//
// A public operation catches every error, votes to abort where it votes at all,
// closes what it opened (connection_guard.h does that on unwinding) and raises the
// caught error again: same number and description, the source joined with the
// operation's tag by CR LF in the order that operation uses, help file and help
// context passed on or not. The callers of the suite read those chains of tags to
// tell where a failure began, so each operation's rule is fixed and stated once, in
// an ErrorPath constant next to its class.
//
// Both public classes are registered as requiring a transaction, so each public
// call runs through RunPublicCall: the outermost one on a thread begins the host's
// transaction, nested ones join it, and the last vote decides.
#pragma once

#include <string>
#include <utility>

#include "runtime/com/error.h"
#include "runtime/host/transaction.h"

namespace r7m {

inline constexpr char kLibraryName[] = "R7MStdCostPublic";

// "R7MStdCostPublic.<class_name>": the source the automation runtime gives to an
// error raised by the code of one of the library's classes.
inline std::string ClassSource(const std::string& class_name) {
  return std::string(kLibraryName) + "." + class_name;
}

// Where the operation's tag goes in the source of the error it raises again.
enum class SourceRule {
  kTagFirst,  // tag, CR LF, caught source
  kTagLast,   // caught source, CR LF, tag
  kTagOnly,   // the tag alone replaces the caught source
};

struct ErrorPath {
  const char* tag;
  SourceRule rule;
  bool keep_help;          // pass on the caught help file and help context
  bool abort_on_error;     // vote SetAbort before raising again
  const char* own_source;  // given to caught errors that carry no source of their own
};

// The error in flight as a ComError whose source is `own_source` when it had none
// (a failed conversion in our own code raises without a source). Call only inside
// a catch block.
rt::ComError CaughtError(const char* own_source);

// Raises `caught` again under `path`'s rule and records it as the thread's pending
// error. Never returns.
[[noreturn]] void RaiseAgain(const ErrorPath& path, const rt::ComError& caught);

// Runs `body` as one public call of a class that requires a transaction, with the
// error path of `path`: any error leaving `body` makes the call vote SetAbort when
// `path` says so and is raised again under its rule. Resources that `body` holds in
// guards are released while the error unwinds, before it is raised again.
template <class F>
auto RunPublicCall(const ErrorPath& path, F&& body,
                   rt::host::Access access = rt::host::Access::kWrite) -> decltype(body()) {
  return rt::host::RunTransactional(
      [&]() -> decltype(body()) {
        try {
          return body();
        } catch (...) {
          rt::ComError caught = CaughtError(path.own_source);
          if (path.abort_on_error) rt::host::SetAbort();
          RaiseAgain(path, caught);
        }
      },
      access);
}

// RunPublicCall for an operation that only reads: when it begins the transaction it
// takes no write lock, so it never waits for a writer (rt::host::Access::kRead).
template <class F>
auto RunReadingCall(const ErrorPath& path, F&& body) -> decltype(body()) {
  return RunPublicCall(path, std::forward<F>(body), rt::host::Access::kRead);
}

}  // namespace r7m
