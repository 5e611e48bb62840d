/*
 * Creates the system profile component inside the caller's transaction and reads one stored value
 * by data source, category and key.
 */
#include "src/context/platform/system_profile.h"

#include "src/context/platform/object_context.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateSystemProfile() { return CreateInTransaction(kSystemProfileProgId); }

rt::Variant GetProfile(const rt::ObjectPtr& profile, const std::string& sDsn,
                       const std::string& category, const std::string& key) {
  // The three texts go in temporary Variants, so anything the component writes back is discarded;
  // the value is returned without conversion.
  return rt::Call(profile, "GetProfile",
                  {rt::Variant(sDsn), rt::Variant(category), rt::Variant(key)});
}

}  // namespace r7m::platform
