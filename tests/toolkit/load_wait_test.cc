// Loads of the capability cache and the data-type catalogue while another thread's
// load of the same group is stuck on the database: nobody waits behind it without
// bound, and a thread inside a host transaction does not wait for it at all (it may
// hold the very database lock the stuck load waits for).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "runtime/data/connection_string.h"
#include "runtime/data/provider.h"
#include "runtime/host/transaction.h"
#include "src/context/data_source.h"
#include "src/toolkit/load_lock.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

constexpr char kGatedProvider[] = "GatedSQLite";

// SQLite sessions whose next open, once armed, stops until the test lets it go (or a
// generous safety time passes, so that a broken build fails instead of hanging).
class GatedProvider : public rt::data::Provider {
 public:
  static GatedProvider& Instance() {
    static auto* provider = [] {
      auto shared = std::shared_ptr<GatedProvider>(new GatedProvider());
      rt::data::RegisterProvider(kGatedProvider, shared);
      return shared.get();
    }();
    return *provider;
  }
  std::unique_ptr<rt::data::Session> Open(const rt::data::ConnectionString& options,
                                          const std::string& user,
                                          const std::string& password) override {
    if (armed_.exchange(false)) {
      std::unique_lock lock(mutex_);
      stopped_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
    }
    return rt::data::FindProvider("SQLite")->Open(options, user, password);
  }
  void Arm() {
    std::lock_guard lock(mutex_);
    stopped_ = released_ = false;
    armed_ = true;
  }
  void WaitUntilStopped() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  std::atomic<bool> armed_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool released_ = false;
};

// The provider's name, registered first.
std::string GatedProviderName() {
  GatedProvider::Instance();
  return kGatedProvider;
}

// An embedded account set on the gated provider, whatever the test engine.
class LoadWaitTest : public ::testing::Test {
 protected:
  LoadWaitTest()
      : dir_(std::filesystem::temp_directory_path() / ("r7m_load_wait_" + FreshVersion())),
        set_(GatedProviderName(), dir_) {}
  void TearDown() override {
    GatedProvider::Instance().Release();
    if (stuck_.joinable()) stuck_.join();
    toolkit::testing::SetLoadWait(std::chrono::seconds(30));
  }
  // Starts a load on another thread and returns once it is stuck opening its connection.
  void StartStuckLoad(const std::function<void()>& load) {
    GatedProvider::Instance().Arm();
    stuck_ = std::thread(load);
    GatedProvider::Instance().WaitUntilStopped();
  }

  std::filesystem::path dir_;
  AccountSet set_;
  std::thread stuck_;
};

TEST_F(LoadWaitTest, CapabilityReadingInATransactionDoesNotWaitForAStuckLoad) {
  std::atomic<bool> stuck_found{false};
  StartStuckLoad([&] { stuck_found = set_.DataSource()->ProcSupported("sp_ObjectInUsed"); });
  // Inside a transaction the reading loads on its own connection at once.
  bool supported = rt::host::RunTransactional(
      [&] { return set_.DataSource()->ProcSupported("sp_ObjectInUsed"); });
  EXPECT_TRUE(supported);
  EXPECT_FALSE(GatedProvider::Instance().Released()) << "the reading waited for the stuck load";
  GatedProvider::Instance().Release();
  stuck_.join();
  EXPECT_TRUE(stuck_found.load());
}

TEST_F(LoadWaitTest, CatalogueLookupWaitsForAStuckLoadOnlyForABoundedTime) {
  toolkit::testing::SetLoadWait(std::chrono::milliseconds(50));
  std::atomic<int32_t> stuck_bind{0};
  StartStuckLoad([&] { stuck_bind = set_.DataSource()->GetBindType(202); });
  const int32_t bind = set_.DataSource()->GetBindType(202);
  EXPECT_NE(bind, 0);
  EXPECT_FALSE(GatedProvider::Instance().Released()) << "the lookup waited for the stuck load";
  GatedProvider::Instance().Release();
  stuck_.join();
  EXPECT_EQ(stuck_bind.load(), bind);
}

}  // namespace
}  // namespace r7m::toolkit_test
