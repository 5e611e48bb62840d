/*
 * Carries component errors as one exception type and moves them between three forms: a thrown
 * ComError, any in-flight exception mapped to one, and the calling thread's PendingError record.
 * Rethrow rebuilds the source around a tag, and the pending record is filled field by field and
 * reset to its defaults.
 */
#include "runtime/com/error.h"

#include <exception>

namespace rt {

ComError::ComError(int32_t number, std::string source, std::string description,
                   std::string help_file, int32_t help_context)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      help_file_(std::move(help_file)),
      help_context_(help_context) {}

void Rethrow(const ComError& caught, const std::string& tag, TagOrder order, bool keep_help) {
  // With tag "Outer" and caught source "Inner", kTagFirst gives "Outer\r\nInner" and kTagLast
  // gives "Inner\r\nOuter"; an empty caught source still keeps the CR LF.
  std::string source = order == TagOrder::kTagFirst ? tag + "\r\n" + caught.Source()
                                                    : caught.Source() + "\r\n" + tag;
  if (keep_help) {
    throw ComError(caught.Number(), std::move(source), caught.Description(), caught.HelpFile(),
                   caught.HelpContext());
  }
  throw ComError(caught.Number(), std::move(source), caught.Description());
}

void RaiseOverflow() { throw ComError(kErrOverflow, "", "Overflow"); }

ComError CurrentAsComError() {
  try {
    // Rethrowing the active exception lets each catch clause classify it; with no exception
    // active, throw; ends the program through std::terminate.
    throw;
  } catch (const ComError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    // Allocation failure maps to 7, and every other exception maps to 440.
    return ComError(7, "", "Out of memory");
  } catch (const std::exception& e) {
    return ComError(440, "", e.what());
  } catch (...) {
    return ComError(440, "", "Unknown error");
  }
}

PendingError& Err() {
  thread_local PendingError pending;
  return pending;
}

void SetPendingError(const ComError& error) {
  PendingError& p = Err();
  p.number = error.Number();
  p.source = error.Source();
  p.description = error.Description();
  p.help_file = error.HelpFile();
  p.help_context = error.HelpContext();
}

void ClearPendingError() { Err() = PendingError{}; }

}  // namespace rt
