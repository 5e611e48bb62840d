// What a raised error means for a script deciding what to do next: the account set
// stayed locked by another connection past the wait (try again later), the disk is
// full (make room), or anything else. Told from the engines' own messages, which
// reach the program inside the library's error descriptions.
#pragma once

#include <string>

#include "runtime/com/error.h"

namespace stdcost {

enum class ErrorKind { kOther, kBusy, kDiskFull };

ErrorKind KindOf(const rt::ComError& error);

// The error in the business's words when it is one a user can act on ("cost type 99
// has no calculation results ..."), or empty. Shown above the library's number,
// source and description, which stay as they are.
std::string InBusinessWords(const rt::ComError& error);

}  // namespace stdcost
