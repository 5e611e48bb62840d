// The host's shared property cache: process-wide groups, existed flags, properties
// by name and by position, values shared across threads.
#include "runtime/host/shared_property.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/com/registry.h"
#include "runtime/lumo/lumo.h"

namespace rt::host {
namespace {

// Resetting in both SetUp and TearDown keeps groups made by one test from turning existed flags
// true in another.
class SharedPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { SharedPropertyGroupManager::ResetForTesting(); }
  void TearDown() override { SharedPropertyGroupManager::ResetForTesting(); }
};

TEST_F(SharedPropertyTest, LateBoundUseAsTheLibraryCallsIt) {
  // Both spellings must reach one shared manager. The first pass creates the group and the
  // property; the second finds both, so the loop order matters.
  for (const char* progid :
       {"MTxSpm.SharedPropertyGroupManager.1", "MtxSpm.SharedPropertyGroupManager.1"}) {
    ObjectPtr manager = CreateObject(progid);
    // Group name, two Long arguments and a slot for the existed flag. Invoke writes existed back
    // into args[3] and leaves args[1] and args[2] as they were passed.
    std::vector<Variant> args = {Variant("SQLite3.40DataSource"), Variant(int32_t{0}),
                                 Variant(int32_t{1}), Variant(false)};
    ObjectPtr group = manager->Invoke("CreatePropertyGroup", CallKind::kMethod, args).ToObject();
    EXPECT_EQ(args[1].ToLong(), 0);
    EXPECT_EQ(args[2].ToLong(), 1);
    bool first_spelling = std::string(progid).starts_with("MTx");
    EXPECT_EQ(args[3].ToBool(), !first_spelling) << "the group exists from the second use on";

    // The second slot receives the property's existed flag by reference.
    std::vector<Variant> prop_args = {Variant("MultipleResults"), Variant()};
    ObjectPtr property = group->Invoke("CreateProperty", CallKind::kMethod, prop_args).ToObject();
    if (first_spelling) {
      EXPECT_FALSE(prop_args[1].ToBool());
      Put(property, "Value", Variant(true));
    } else {
      EXPECT_TRUE(prop_args[1].ToBool());
      // Property lookup ignores letter case: "multipleresults" finds the property set to True in
      // the first pass.
      EXPECT_TRUE(
          Get(Get(group, "Property", {Variant("multipleresults")}).ToObject(), "Value").ToBool());
    }
  }
}

TEST_F(SharedPropertyTest, PropertiesByPositionAndMissingProperties) {
  bool existed = true;
  // Starts as true to show that the call writes false into it.
  auto group = SharedPropertyGroupManager::CreatePropertyGroup("DataTypeInfo", &existed);
  EXPECT_FALSE(existed);
  group->CreatePropertyByPosition(3, &existed)->SetValue(Variant("nvarchar"));
  EXPECT_FALSE(existed);
  // Creating the same position again returns the existing property and reports existed.
  group->CreatePropertyByPosition(3, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(group->PropertyByPosition(3)->Value().ToString(), "nvarchar");
  // Reading a position or a name that was never created raises ComError, also through a late-bound
  // Call.
  EXPECT_THROW(group->PropertyByPosition(4), ComError);
  EXPECT_THROW(group->Property("never created"), ComError);
  EXPECT_THROW(Call(ObjectPtr(group), "Property", {Variant("never created")}), ComError);
}

TEST_F(SharedPropertyTest, ValuesAndObjectsAreSharedAcrossThreads) {
  constexpr int kThreads = 8;
  // Counts the threads that saw the property as new. It must end at 1, so checking for the
  // property and creating it happen as one step.
  std::atomic<int> first_uses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      bool existed = false;
      auto group = SharedPropertyGroupManager::CreatePropertyGroup("CachedProfiles", &existed);
      auto property = group->CreateProperty("admin", &existed);
      if (!existed) {
        ++first_uses;
        auto cached = std::make_shared<lumo::Dictionary>();
        cached->SetValue("FilledBy", Variant(int32_t{t}));
        property->SetValue(Variant(ObjectPtr(cached)));
      }
      // Readers and writers of one value, each access locked by itself.
      auto counter = group->CreateProperty("text", nullptr);
      for (int i = 0; i < 200; ++i) {
        // Each thread writes 64 copies of its own letter, so a value read back in mixed letters
        // would mean a read overlapped a write.
        counter->SetValue(Variant(std::string(64, static_cast<char>('a' + t))));
        std::string seen = counter->Value().ToString();
        EXPECT_EQ(seen.size(), 64u);
        EXPECT_EQ(seen.find_first_not_of(seen[0]), std::string::npos) << "torn value";
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(first_uses.load(), 1) << "exactly one thread sees the property as new";

  // Another thread, later, finds the object that the first one stored.
  std::thread([] {
    auto group = SharedPropertyGroupManager::CreatePropertyGroup("cachedprofiles", nullptr);
    ObjectPtr held = group->Property("ADMIN")->Value().ToObject();
    auto dictionary = std::dynamic_pointer_cast<lumo::Dictionary>(held);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(dictionary->Lookup("FilledBy"));
  }).join();
}

}  // namespace
}  // namespace rt::host
