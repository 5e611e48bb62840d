// Error numbers that the suite's components raise, beside the automation runtime's
// own (5 for a bad argument, 13 for a value of the wrong type). Component-specific
// refusals live in the vbObjectError range so that a caller can tell them from the
// runtime's errors and from the database's.
#pragma once

#include <cstdint>

namespace suite {

inline constexpr int32_t kVbObjectError = static_cast<int32_t>(0x80040000);

// The user is not allowed to do what AccessCheck was asked about ("Permission
// denied", the automation runtime's number for it).
inline constexpr int32_t kErrAccessDenied = 70;
// The user named by the context is not in the account set's user table.
inline constexpr int32_t kErrUnknownUser = kVbObjectError + 0x2001;
// The ledger calendar has no row for the year and period asked about.
inline constexpr int32_t kErrPeriodNotInCalendar = kVbObjectError + 0x2002;
// No numbering rule (or an unusable one) for the bill type asked about.
inline constexpr int32_t kErrNoBillCodeRule = kVbObjectError + 0x2003;
// A system profile entry that a component needs is missing or not a number.
inline constexpr int32_t kErrProfileEntry = kVbObjectError + 0x2004;
// No text catalogue for the resource file and language asked about.
inline constexpr int32_t kErrNoCatalogue = kVbObjectError + 0x2005;

}  // namespace suite
