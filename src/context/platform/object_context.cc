/*
 * Creates an instance through the current call's object context, so that it joins the caller's
 * transaction.
 */
#include "src/context/platform/object_context.h"

#include "runtime/host/transaction.h"

namespace r7m::platform {

rt::ObjectPtr CreateInTransaction(std::string_view progid) {
  rt::ObjectPtr context = rt::host::GetObjectContext();
  // The result of CreateInstance is converted with ToObject; a creation error passes up unchanged.
  return rt::Call(context, "CreateInstance", {rt::Variant(progid)}).ToObject();
}

}  // namespace r7m::platform
