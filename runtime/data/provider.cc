#include "runtime/data/provider.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/thread_memo.h"

namespace rt::data {
namespace {

struct ProviderRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Provider>> providers;  // lower-case name
  std::atomic<uint64_t> generation{0};                         // moves on every registration
};

ProviderRegistry& Providers() {
  static ProviderRegistry registry;
  return registry;
}

struct TraceState {
  std::mutex mutex;
  std::function<void(const TraceEvent&)> sink;
  std::atomic<bool> enabled{false};
};

TraceState& Trace() {
  static TraceState state;
  return state;
}

std::atomic<int> g_fail_countdown{0};

// Armed from the environment when the runtime loads, so a driven program needs no flag;
// only a build made for the tests listens (R7M_TEST_HOOKS), never a program shipped.
int KillAtFromEnvironment() {
#ifdef R7M_TEST_HOOKS
  const char* text = std::getenv("R7M_TEST_KILL_AT");
  return text == nullptr ? 0 : std::atoi(text);
#else
  return 0;
#endif
}
std::atomic<int> g_kill_countdown{KillAtFromEnvironment()};

}  // namespace

void RegisterProvider(const std::string& name, std::shared_ptr<Provider> provider) {
  auto& r = Providers();
  std::lock_guard lock(r.mutex);
  r.providers[Lower(name)] = std::move(provider);
  r.generation.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<Provider> FindProvider(const std::string& name) {
  auto& r = Providers();
  // Every open asks for the same provider by the same name: each thread keeps its last
  // answer for as long as nothing has been registered since.
  struct Last {
    uint64_t generation = 0;
    std::string name;
    std::shared_ptr<Provider> provider;
  };
  Last* last = ThreadMemo<Last>();
  const uint64_t generation = r.generation.load(std::memory_order_acquire);
  if (last != nullptr && last->provider && last->generation == generation && last->name == name)
    return last->provider;
  std::shared_ptr<Provider> found;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.providers.find(Lower(name));
    if (it != r.providers.end()) found = it->second;
  }
  if (last != nullptr && found) {
    last->generation = generation;
    last->name = name;
    last->provider = found;
  }
  return found;
}

void SetTraceSink(std::function<void(const TraceEvent&)> sink) {
  auto& t = Trace();
  std::lock_guard lock(t.mutex);
  t.enabled = static_cast<bool>(sink);
  t.sink = std::move(sink);
}

bool TraceEnabled() { return Trace().enabled.load(std::memory_order_relaxed); }

void EmitTrace(const TraceEvent& event) {
  auto& t = Trace();
  std::function<void(const TraceEvent&)> sink;
  {
    std::lock_guard lock(t.mutex);
    sink = t.sink;
  }
  if (sink) sink(event);
}

namespace testing {
void FailNthStatement(int n) { g_fail_countdown.store(n < 0 ? 0 : n); }
bool InjectedFaultPending() { return g_fail_countdown.load() > 0; }
void KillAtStatement(int n) { g_kill_countdown.store(n < 0 ? 0 : n); }
}  // namespace testing

void CheckInjectedFault(const std::string& statement) {
  if (g_kill_countdown.load(std::memory_order_relaxed) > 0 && g_kill_countdown.fetch_sub(1) == 1) {
    ::_exit(testing::kKilledExitCode);
  }
  int current = g_fail_countdown.load();
  while (current > 0) {
    if (g_fail_countdown.compare_exchange_weak(current, current - 1)) {
      if (current == 1) {
        throw ComError(50000, "SQLite", "Injected fault at statement: " + statement.substr(0, 80));
      }
      return;
    }
  }
}

}  // namespace rt::data
