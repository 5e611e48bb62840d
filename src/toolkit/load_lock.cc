#include "src/toolkit/load_lock.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "runtime/com/object.h"
#include "runtime/host/transaction.h"

namespace r7m::toolkit {
namespace {

std::atomic<int64_t> g_load_wait_ms{30000};

// Whether a thread is loading one group; the loader's end wakes the waiters.
struct LoadSlot {
  std::mutex mutex;
  std::condition_variable done;
  bool loading = false;
};

LoadSlot& SlotOf(const std::string& group_name) {
  static std::mutex registry_mutex;
  // Never freed: a waiter may still use a slot while the process ends.
  static auto* slots = new std::map<std::string, std::unique_ptr<LoadSlot>>();
  std::lock_guard guard(registry_mutex);
  auto& slot = (*slots)[rt::Lower(group_name)];
  if (!slot) slot = std::make_unique<LoadSlot>();
  return *slot;
}

}  // namespace

bool EnsureLoaded(const std::string& group_name, const std::function<bool()>& loaded,
                  const std::function<bool()>& load) {
  if (loaded()) return true;
  LoadSlot& slot = SlotOf(group_name);
  bool mine = false;
  {
    std::unique_lock lock(slot.mutex);
    if (slot.loading && rt::host::CurrentTransaction() == nullptr) {
      slot.done.wait_for(lock, std::chrono::milliseconds(g_load_wait_ms.load()),
                         [&] { return !slot.loading; });
    }
    if (loaded()) return true;
    if (!slot.loading) slot.loading = mine = true;
  }
  // The slot is marked, not locked, while the load talks to the database.
  auto finish = [&] {
    if (!mine) return;
    {
      std::lock_guard lock(slot.mutex);
      slot.loading = false;
    }
    slot.done.notify_all();
  };
  bool ok = false;
  try {
    ok = load();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return ok;
}

namespace testing {
void SetLoadWait(std::chrono::milliseconds wait) { g_load_wait_ms = wait.count(); }
}  // namespace testing

}  // namespace r7m::toolkit
