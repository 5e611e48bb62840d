/*
 * Builds the error that a public call raises again. CaughtError takes the error in flight and
 * fills in a missing source, and RaiseAgain records it as pending and rethrows it under the path's
 * source rule.
 */
#include "src/context/error_path.h"

namespace r7m {

rt::ComError CaughtError(const char* own_source) {
  rt::ComError error = rt::CurrentAsComError();
  // Only an empty source is replaced, and only when `own_source` is given; otherwise the caught
  // error passes through unchanged, help included.
  if (error.Source().empty() && own_source != nullptr) {
    return rt::ComError(error.Number(), own_source, error.Description(), error.HelpFile(),
                        error.HelpContext());
  }
  return error;
}

void RaiseAgain(const ErrorPath& path, const rt::ComError& caught) {
  // Recorded before any branch throws, so the pending error is set whichever rule applies.
  rt::SetPendingError(caught);
  if (path.rule == SourceRule::kTagOnly) {
    if (path.keep_help) {
      throw rt::ComError(caught.Number(), path.tag, caught.Description(), caught.HelpFile(),
                         caught.HelpContext());
    }
    throw rt::ComError(caught.Number(), path.tag, caught.Description());
  }
  rt::Rethrow(caught, path.tag,
              path.rule == SourceRule::kTagFirst ? rt::TagOrder::kTagFirst : rt::TagOrder::kTagLast,
              path.keep_help);
}

}  // namespace r7m
