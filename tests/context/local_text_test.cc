// GetLocalText and the thread's loader slot, with a stand-in resource loader.
#include "src/context/local_text.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/com/error.h"
#include "runtime/com/registry.h"
#include "src/context/cparse.h"

namespace r7m {
namespace {

// Records what is asked of it; LoadString answers "<language>:<key>".
class StandInLoader : public rt::Object {
 public:
  std::string ClassName() const override { return "Loader"; }
  // Both properties share one branch, with the slot chosen by name. A put counts itself and stores
  // the last argument as the new value. A get returns the stored value.
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    std::string n(name);
    if (n == "ResFileBaseName" || n == "LanguageID") {
      rt::Variant& slot = n == "ResFileBaseName" ? base_name : language;
      if (kind == rt::CallKind::kPut) {
        ++puts;
        slot = args.back();
        return rt::Variant();
      }
      return slot;
    }
    // Each key asked for is recorded, even when the lookup then fails.
    if (n == "LoadString") {
      load_keys.push_back(args[0].ToString());
      if (fail_load) {
        // As a component's own error path does: the caught error becomes the
        // thread's pending error on its way out.
        rt::ComError e(326, "R7RESLOADER", "Resource with identifier not found");
        // The error is set as pending before it is thrown, so the test can check that GetLocalText
        // restores the caller's own pending error afterwards.
        rt::SetPendingError(e);
        throw e;
      }
      return rt::Variant(language.ToString() + ":" + args[0].ToString());
    }
    if (n == "Unload") {
      ++unloads;
      return rt::Variant();
    }
    // Any other member falls through to the base Object.
    return rt::Object::Invoke(name, kind, args);
  }
  rt::Variant base_name;
  rt::Variant language;
  int puts = 0;
  int unloads = 0;
  bool fail_load = false;
  std::vector<std::string> load_keys;
};

class LocalTextTest : public ::testing::Test {
 protected:
  // Clearing the slot first means a loader left in this thread by an earlier test is not reused.
  // The overridden factory counts every creation attempt, raises kErrCannotCreate while
  // `installed_` is false, and keeps the newest loader in `last_`.
  void SetUp() override {
    UnloadResLoader();
    rt::ClearPendingError();
    rt::Registry::Instance().Override("R7RESLOADER.Loader", [this] {
      ++created_;
      if (!installed_) throw rt::ComError(rt::kErrCannotCreate, "", "cannot create");
      last_ = std::make_shared<StandInLoader>();
      return std::static_pointer_cast<rt::Object>(last_);
    });
  }
  // Undoes SetUp so that later tests get the registry's normal factory and an empty slot.
  void TearDown() override {
    UnloadResLoader();
    rt::Registry::Instance().RemoveOverride("R7RESLOADER.Loader");
    rt::ClearPendingError();
  }
  bool installed_ = true;
  int created_ = 0;
  std::shared_ptr<StandInLoader> last_;
};

struct TextCase {
  const char* language;
  const char* expected;
  // When a key is given, LoadString must receive the trimmed text.
  const char* key;  // nullptr: LoadString is not called
};

TEST_F(LocalTextTest, ChsIsTheBuiltInTextEveryOtherLanguageIsLookedUpTrimmed) {
  // Only the exact, lowercase "chs" returns the text as given, blanks included, without asking the
  // loader. "CHS" is looked up like any other language.
  const TextCase cases[] = {
      {"chs", "  期间已结账 ", nullptr},
      {"CHS", "CHS:期间已结账", "期间已结账"},
      {"cht", "cht:期间已结账", "期间已结账"},
      {"en", "en:期间已结账", "期间已结账"},
  };
  for (const TextCase& c : cases) {
    std::string got = GetLocalText("  期间已结账 ", c.language);
    EXPECT_EQ(got, c.expected) << c.language;
    ASSERT_TRUE(last_);
    // The loader is set up for "chs" too, even though it is not asked.
    EXPECT_EQ(last_->base_name.ToString(), "VqCost") << c.language;
    EXPECT_EQ(last_->language.ToString(), c.language) << c.language;
    if (c.key == nullptr) {
      EXPECT_TRUE(last_->load_keys.empty()) << c.language;
    } else {
      ASSERT_FALSE(last_->load_keys.empty()) << c.language;
      EXPECT_EQ(last_->load_keys.back(), c.key) << c.language;
    }
  }
  // One loader serves all four languages while the slot holds it.
  EXPECT_EQ(created_, 1) << "one loader per thread while the slot holds it";
}

TEST_F(LocalTextTest, SetsPropertiesOnlyWhenTheyDiffer) {
  // The first call sets both the base name and the language, which is 2 puts. The same language
  // again needs none, and a new language needs one, giving 3.
  GetLocalText("a", "en");
  EXPECT_EQ(last_->puts, 2);
  GetLocalText("b", "en");
  EXPECT_EQ(last_->puts, 2);
  GetLocalText("c", "cht");
  EXPECT_EQ(last_->puts, 3);
}

TEST_F(LocalTextTest, FailuresGiveTheBuiltInTextAndKeepThePendingError) {
  // While the loader cannot be created, both the built-in and the looked-up path return the input
  // unchanged, and no error is left pending.
  installed_ = false;
  for (const char* language : {"chs", "en"}) {
    EXPECT_EQ(GetLocalText(" 无此单据 ", language), " 无此单据 ") << language;
    EXPECT_EQ(rt::Err().number, 0) << "no error leaves the routine";
  }
  installed_ = true;
  // One successful call creates a loader, which is then made to fail.
  GetLocalText("x", "en");
  last_->fail_load = true;

  // The caller's pending error, with all five fields, must survive the failed lookup in place of
  // the loader's own error 326.
  rt::SetPendingError(rt::ComError(-2147217873, "Microsoft OLE DB Provider for SQL Server",
                                   "Violation of PRIMARY KEY constraint", "sql.hlp", 1205));
  EXPECT_EQ(GetLocalText("单据已审核", "en"), "单据已审核");
  EXPECT_EQ(rt::Err().number, -2147217873);
  EXPECT_EQ(rt::Err().source, "Microsoft OLE DB Provider for SQL Server");
  EXPECT_EQ(rt::Err().description, "Violation of PRIMARY KEY constraint");
  EXPECT_EQ(rt::Err().help_file, "sql.hlp");
  EXPECT_EQ(rt::Err().help_context, 1205);

  // A successful lookup keeps it pending as well.
  last_->fail_load = false;
  EXPECT_EQ(GetLocalText("单据已审核", "en"), "en:单据已审核");
  EXPECT_EQ(rt::Err().number, -2147217873);
  EXPECT_EQ(rt::Err().help_context, 1205);
}

// Destroying a CParse calls Unload on this thread's loader and empties the slot. A CParse
// destroyed with an empty slot unloads nothing.
TEST_F(LocalTextTest, TheEndOfAParserUnloadsThisThreadsLoader) {
  GetLocalText("a", "en");
  auto loader = last_;
  EXPECT_EQ(CurrentResLoader(), loader);
  {
    CParse parse;
    parse.ParseString("LANGUAGE=en");
  }
  EXPECT_EQ(loader->unloads, 1);
  EXPECT_EQ(CurrentResLoader(), nullptr);
  { CParse another; }  // nothing to unload now
  EXPECT_EQ(loader->unloads, 1);

  GetLocalText("b", "en");
  // After the unload, the next text goes through the factory again.
  EXPECT_NE(last_, loader) << "the next text makes a new loader";

  // Another thread has a slot of its own.
  std::thread([] { EXPECT_EQ(CurrentResLoader(), nullptr); }).join();
  EXPECT_NE(CurrentResLoader(), nullptr);
}

}  // namespace
}  // namespace r7m
