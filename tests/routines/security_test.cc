// User and access calls, the profile cache and formatted local texts.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/com/registry.h"
#include "runtime/host/shared_property.h"
#include "runtime/host/transaction.h"
#include "src/context/local_text.h"
#include "src/routines/globals.h"
#include "tests/routines/suite_database.h"

namespace r7m::globals {
namespace {

using testing_support::RaisedBy;

// The data source parses this text, and the tests expect it whole as the first argument of each
// security call.
constexpr char kDsn[] =
    "ConnectString={Provider=SQLite;Data Source=unused.db};DBMS Name=SQLite;DBMS Version=3;"
    "LANGUAGE=chs;UserName=tester;UserID=16394";

// A stand-in for the suite's security component that records what it was given.
class StubSecurityInfo : public rt::Object {
 public:
  // The registry makes a new stub for each creation, so what was called and what to answer live in
  // static members that SetUp resets.
  static inline std::vector<rt::Variant> last_args;
  static inline std::string last_method;
  static inline rt::Variant answer;
  static inline bool refuse = false;

  std::string ClassName() const override { return "SecurityInfo"; }
  rt::Variant Invoke(std::string_view name, rt::CallKind, std::span<rt::Variant> args) override {
    last_method = std::string(name);
    last_args.assign(args.begin(), args.end());
    // Refusal raises with a fixed source and description so the tests can check both reach the
    // caller unchanged.
    if (refuse) throw rt::ComError(-2147217911, "ZephBase.SecurityInfo", "access denied");
    return answer;
  }
};

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StubSecurityInfo::last_args.clear();
    StubSecurityInfo::last_method.clear();
    StubSecurityInfo::answer = rt::Variant();
    StubSecurityInfo::refuse = false;
    rt::Registry::Instance().Override("ZephBase.SecurityInfo",
                                      [] { return std::make_shared<StubSecurityInfo>(); });
    // The data source gets a parse object built from kDsn, which is what it hands the component.
    auto parse = std::make_shared<CParse>();
    parse->ParseString(kDsn);
    data_source_.SetParseObject(parse);
  }
  void TearDown() override { rt::Registry::Instance().RemoveOverride("ZephBase.SecurityInfo"); }

  // The security component is created through the transaction context, so each call under test
  // runs inside RunTransactional.
  template <class F>
  auto InCall(F&& body) {
    return rt::host::RunTransactional(std::forward<F>(body));
  }

  cDataSource data_source_;
};

// The component's text answer "16394" comes back as the number 16394.
TEST_F(SecurityTest, GetUserIDPassesTheWholeContext) {
  StubSecurityInfo::answer = rt::Variant("16394");
  EXPECT_EQ(InCall([&] { return GetUserID(data_source_); }), 16394);
  EXPECT_TRUE(rt::SameText(StubSecurityInfo::last_method, "GetCurrentUserID"));
  ASSERT_EQ(StubSecurityInfo::last_args.size(), 1u);
  EXPECT_EQ(StubSecurityInfo::last_args[0].ToString(), kDsn);
  // The component is made through the transaction context, which exists only in a call.
  EXPECT_EQ(RaisedBy([&] { GetUserID(data_source_); }).Number(), rt::kErrObjectNotSet);
}

// The six arguments must be the whole context text, the three numbers as Longs, a Boolean true and
// the name; the answer comes back with its type unchanged.
TEST_F(SecurityTest, AccessCheckGetsItsArgumentsInOrder) {
  StubSecurityInfo::answer = rt::Variant(2.5);
  rt::Variant result = InCall([&] { return QueryAccess(data_source_, 7, 8, 9, "StdCost"); });
  EXPECT_EQ(result.Type(), rt::VarType::kDouble);  // handed back unchanged
  EXPECT_EQ(result.ToDouble(), 2.5);
  EXPECT_TRUE(rt::SameText(StubSecurityInfo::last_method, "AccessCheck"));
  const auto& args = StubSecurityInfo::last_args;
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0].ToString(), kDsn);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(args[i].Type(), rt::VarType::kLong);
    EXPECT_EQ(args[i].ToLong(), 6 + i);
  }
  EXPECT_EQ(args[4].Type(), rt::VarType::kBoolean);
  EXPECT_TRUE(args[4].ToBool());
  EXPECT_EQ(args[5].ToString(), "StdCost");

  // CheckAccess passes the same layout, so its third number lands at index 3.
  InCall([&] { CheckAccess(data_source_, 1, 2, 3, "x"); });
  EXPECT_EQ(StubSecurityInfo::last_args[3].ToLong(), 3);

  StubSecurityInfo::refuse = true;
  // A refusal raised by the component keeps its description and source.
  rt::ComError e = RaisedBy([&] { InCall([&] { CheckAccess(data_source_, 1, 2, 3, "x"); }); });
  EXPECT_EQ(e.Description(), "access denied");
  EXPECT_EQ(e.Source(), "ZephBase.SecurityInfo");
}

// Returns the dictionary cached under a name in the CachedProfiles group; the group must already
// exist, so CacheProfileValue has to have made it.
std::shared_ptr<rt::lumo::Dictionary> CachedEntry(const std::string& first_name) {
  bool existed = false;
  auto group =
      rt::host::SharedPropertyGroupManager::CreatePropertyGroup("CachedProfiles", &existed);
  EXPECT_TRUE(existed);
  auto property = group->Property(first_name);
  return std::dynamic_pointer_cast<rt::lumo::Dictionary>(property->Value().ToObject());
}

// Names of both levels are lower-cased, so the second write replaces 2011 with 2012 and keeps its
// place; a new name is added after it.
TEST(CacheProfileValueTest, StoresUnderLowerCaseNamesAndReplaces) {
  CacheProfileValue("StdCost", "CurrentYear", rt::Variant(int32_t{2011}));
  CacheProfileValue("STDCOST", "currentyear", rt::Variant(int32_t{2012}));
  CacheProfileValue("stdcost", "CurrentPeriod", rt::Variant("5"));
  auto entry = CachedEntry("stdcost");
  ASSERT_TRUE(entry);
  ASSERT_EQ(entry->Count(), 2);
  EXPECT_EQ(entry->Name(1), "currentyear");
  EXPECT_EQ(entry->Value("currentyear").ToLong(), 2012);
  EXPECT_EQ(entry->Name(2), "currentperiod");
  EXPECT_EQ(entry->Value("currentperiod").ToString(), "5");
}

// Four threads each write 50 distinct names, so 200 entries must be found; the lower-cased name
// k3_49 holds the last write of thread 3.
TEST(CacheProfileValueTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        CacheProfileValue("Concurrent", "K" + std::to_string(t) + "_" + std::to_string(k),
                          rt::Variant(int32_t{k}));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto entry = CachedEntry("concurrent");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Count(), kThreads * kKeys);
  EXPECT_EQ(entry->Value("k3_49").ToLong(), 49);
}

// A stand-in resource loader that "translates" by wrapping the key.
class StubLoader : public rt::Object {
 public:
  std::string ClassName() const override { return "Loader"; }
  // LoadString wraps the key and adds placeholders in swapped order; ResFileBaseName and
  // LanguageID store the value on a put and return it on a get; any other call gives an empty
  // value.
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    if (rt::SameText(name, "LoadString")) return rt::Variant("[" + args[0].ToString() + "] %2/%1");
    if (rt::SameText(name, "ResFileBaseName")) {
      if (kind == rt::CallKind::kPut) base_ = args.back().ToString();
      return rt::Variant(base_);
    }
    if (rt::SameText(name, "LanguageID")) {
      if (kind == rt::CallKind::kPut) language_ = args.back().ToString();
      return rt::Variant(language_);
    }
    return rt::Variant();  // Unload
  }

 private:
  std::string base_, language_;
};

TEST(FormatLocalTextTest, LocalisesThenFills) {
  rt::Registry::Instance().Override("R7RESLOADER.Loader",
                                    [] { return std::make_shared<StubLoader>(); });
  rt::Variant values(rt::VariantArray{rt::Variant("A"), rt::Variant(int32_t{2})});
  // For chs the text is filled without the loader.
  EXPECT_EQ(FormatLocalText("chs", "物料%1的数量为%2", values), "物料A的数量为2");
  // For another language the trimmed key is looked up first, then %1 and %2 are filled: "[物料%1]
  // %2/%1" becomes "[物料A] 2/A".
  EXPECT_EQ(FormatLocalText("en", " 物料%1 ", values), "[物料A] 2/A");
  // The values must be an array; a single value raises type mismatch.
  EXPECT_EQ(RaisedBy([&] { FormatLocalText("chs", "%1", rt::Variant("A")); }).Number(),
            rt::kErrTypeMismatch);
  // The loader is unloaded before its override is removed.
  UnloadResLoader();
  rt::Registry::Instance().RemoveOverride("R7RESLOADER.Loader");
}

}  // namespace
}  // namespace r7m::globals
