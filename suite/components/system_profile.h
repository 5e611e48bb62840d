// "ZephBase.SystemProfile": the suite's system profile (table t_SystemProfile, one
// row per category and key) as the business library reads it.
//
//   GetProfile(sDsn, category, key) -> the stored FValue as a Variant: a text, Null
//   when the row holds no value, and the empty text when the account set has no such
//   entry (the same answer as the library's own profile reader without a default).
//   Category and key are matched without regard to letter case; a category or key
//   that is not a text raises 13; an sDsn without "ConnectString" raises 5.
//
// Thread safety: instances keep no state; one per thread, as the host gives them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/com/object.h"
#include "runtime/data/ado.h"

namespace suite {

rt::ObjectPtr CreateSystemProfile();

// The FValue of one profile entry read over `connection`; nullopt when the account
// set has no such entry. Shared with the components that need the current period.
std::optional<rt::Variant> ReadProfileValue(const std::shared_ptr<rt::data::Connection>& connection,
                                            const std::string& category, const std::string& key);

}  // namespace suite
