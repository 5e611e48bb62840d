#include "src/toolkit/load_lock.h"

#include <map>
#include <memory>

#include "runtime/com/object.h"

namespace r7m::toolkit {

std::mutex& LoadLock(const std::string& group_name) {
  static std::mutex registry_mutex;
  // Never freed: a thread may still hold a lock while the process ends.
  static auto* locks = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard guard(registry_mutex);
  auto& slot = (*locks)[rt::Lower(group_name)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace r7m::toolkit
