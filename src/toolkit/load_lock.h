// How the loads of one group of the shared property cache (the capability cache, the
// data-type catalogue) meet when several threads find the group unloaded at once.
//
// No lock is held while a load waits on the database: a load runs on its own
// connection, which may wait for a lock that the thread needing the group keeps in
// its own transaction, and a lock held over the load would then hold both until the
// database's time-out. So one thread loads and the others that need the same group
// wait for it, not for a lock, and only for a bounded time; a thread inside a host
// transaction (which may hold database locks the loader needs) does not wait at all.
// A thread that did not wait, or waited in vain, loads the group itself: the loads
// write the same values. A failed load leaves the group unloaded, so the next
// reading tries again.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace r7m::toolkit {

// Identifier of the property group manager as the capability loader has always
// written it; the registry matches it without regard to case.
inline constexpr std::string_view kSpmProgIdLoader = "MtxSpm.SharedPropertyGroupManager.1";

// Makes sure the group `group_name` (letter case ignored, as group names are) is
// loaded: returns at once when `loaded()` is true; otherwise runs `load()`, unless
// another thread is loading the same group, in which case it first waits for that
// load (see above) and returns when it made the group loaded. `load` raises or
// returns false on failure; the failure is passed on (false, or the exception) and
// the next call tries again. `loaded` must not touch the database.
bool EnsureLoaded(const std::string& group_name, const std::function<bool()>& loaded,
                  const std::function<bool()>& load);

namespace testing {
// How long a thread waits for another thread's load of the same group (30 s, the
// database's own busy time-out, by default).
void SetLoadWait(std::chrono::milliseconds wait);
}  // namespace testing

}  // namespace r7m::toolkit
