// GetProfileValue: one entry of the suite's system profile table t_SystemProfile.
#pragma once

#include <string>

#include "runtime/com/variant.h"
#include "src/context/data_source.h"

namespace r7m {

// The stored FValue of the entry (category, key) as a Variant; a stored null stays
// Null. Without a row: `default_value` when the caller passed one (anything but
// Missing), else "". Note the order: key before category. Each call opens a
// connection of its own through `data_source` and closes it; nothing is cached.
// Category and key travel as "?" parameters (Unicode text of 30 characters), so
// quotes need no escaping; a category or key longer than 30 characters raises
// 0x80040E57 (DB_E_DATAOVERFLOW) before any statement. Raises the data layer's error
// unchanged.
rt::Variant GetProfileValue(const cDataSource& data_source, const std::string& key,
                            const std::string& category,
                            const rt::Variant& default_value = rt::Variant::Missing());

}  // namespace r7m
