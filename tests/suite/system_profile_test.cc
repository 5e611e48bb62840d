// "ZephBase.SystemProfile" called as the library calls it.
#include "suite_db_fixture.h"

namespace suite_test {
namespace {

// Fixture on SuiteDbTest, which supplies dsn_, Exec, CallByRef and RaisedBy; each test reads the
// suite's seeded t_SystemProfile rows.
class SystemProfileTest : public SuiteDbTest {
 protected:
  // Makes a new component on every call and passes data source, category and key by reference,
  // returning the raw Variant so a test can check its type as well as its text.
  rt::Variant GetProfile(const std::string& category, const std::string& key) {
    rt::ObjectPtr profile = rt::CreateObject("ZephBase.SystemProfile");
    std::vector<rt::Variant> args = {dsn_, category, key};
    return CallByRef(profile, "GetProfile", args);
  }
};

TEST_F(SystemProfileTest, GivesTheStoredValue) {
  // The NULL makes the IC/ICClosed case come back as a Null Variant; the inserted row has quotes
  // in both key and value, so the lookup has to carry them through intact.
  Exec("UPDATE t_SystemProfile SET FValue = NULL WHERE FCategory = 'IC' AND FKey = 'ICClosed'");
  Exec("INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('Test', 'Quote''s', 'x''y')");
  struct Case {
    const char* category;
    const char* key;
    rt::Variant expected;
  };
  const Case cases[] = {
      {"StdCost", "CurrentYear", "2011"},
      {"stdcost", "currentperiod", "1"},  // letter case does not matter
      {"GL", "PeriodCount", "12"},
      {"IC", "ICClosed", rt::Variant::Null()},
      {"Test", "Quote's", "x'y"},
      {"StdCost", "NoSuchKey", ""},
      {"NoSuchCategory", "CurrentYear", ""},
  };
  for (const auto& c : cases) {
    rt::Variant value = GetProfile(c.category, c.key);
    // Type is checked in every case: an unknown key or category returns an empty string, not Null,
    // while a stored NULL returns Null.
    EXPECT_EQ(value.Type(), c.expected.Type()) << c.category << "/" << c.key;
    // A Null expectation has no text to compare, so only its type is checked.
    if (!c.expected.IsNull()) {
      EXPECT_EQ(value.ToString(), c.expected.ToString()) << c.key;
    }
  }
  // Callers convert the year and compare the flag with 1.
  EXPECT_EQ(GetProfile("StdCost", "CurrentYear").ToLong(), 2011);
}

TEST_F(SystemProfileTest, SeesTheCallersTransactionAndRollsBackWithIt) {
  // The update and the lookup share one host transaction; CreateInstance makes the component take
  // part in it, so it reads the uncommitted '2030'.
  rt::host::RunTransactional([&] {
    Exec(
        "UPDATE t_SystemProfile SET FValue = '2030' WHERE FCategory = 'StdCost' AND "
        "FKey = 'CurrentYear'");
    rt::ObjectPtr profile = rt::host::CreateInstance("ZephBase.SystemProfile");
    EXPECT_EQ(rt::Call(profile, "GetProfile", {dsn_, "StdCost", "CurrentYear"}).ToString(), "2030");
    // Aborting rolls the update back, so the lookup after the block, on a fresh component, sees
    // the seeded 2011 again.
    rt::host::SetAbort();
  });
  EXPECT_EQ(GetProfile("StdCost", "CurrentYear").ToString(), "2011");
}

TEST_F(SystemProfileTest, RefusesBadArguments) {
  rt::ObjectPtr profile = rt::CreateObject("ZephBase.SystemProfile");
  // A first argument holding only a language setting is refused with invalid-procedure-call.
  EXPECT_EQ(RaisedBy([&] {
              rt::Call(profile, "GetProfile", {"LANGUAGE=chs", "IC", "ICClosed"});
            }).Number(),
            rt::kErrInvalidProcCall);
  EXPECT_EQ(RaisedBy([&] {
              rt::Call(profile, "GetProfile", {dsn_, rt::Variant::Null(), "k"});
            }).Number(),
            rt::kErrTypeMismatch);
  EXPECT_EQ(RaisedBy([&] {
              rt::Call(profile, "GetProfile", {dsn_, "IC"});
            }).Number(),
            rt::kErrWrongArgCount);
  // A database that cannot be reached raises the data layer's error, source and all.
  rt::ComError e = RaisedBy([&] {
    rt::Call(
        profile, "GetProfile",
        {"ConnectString={Provider=SQLite;Data Source=/no/such/folder/x.db}", "IC", "ICClosed"});
  });
  // No particular number is required; any nonzero error passes.
  EXPECT_NE(e.Number(), 0);
}

}  // namespace
}  // namespace suite_test
