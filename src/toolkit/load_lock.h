// The lock that lets one thread fill a group of the shared property cache while
// every other thread that needs the same group waits for it. The cache itself locks
// only single reads and writes; a load spans many of them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace r7m::toolkit {

// Identifier of the property group manager as the capability loader has always
// written it; the registry matches it without regard to case.
inline constexpr std::string_view kSpmProgIdLoader = "MtxSpm.SharedPropertyGroupManager.1";

// The process-wide load lock of the group `group_name` (letter case ignored, as
// group names are). It lives as long as the process, as the groups do.
std::mutex& LoadLock(const std::string& group_name);

}  // namespace r7m::toolkit
