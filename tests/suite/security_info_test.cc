// "ZephBase.SecurityInfo" called as the library's user and access routines call it.
#include "suite/components/suite_errors.h"
#include "suite_db_fixture.h"

namespace suite_test {
namespace {

class SecurityInfoTest : public SuiteDbTest {
 protected:
  // User 7 holds masks 1 and 4 on object 10/100 in two rows, and mask 2 on 10/200.
  void SetUp() override {
    SuiteDbTest::SetUp();
    Exec("INSERT INTO t_User (FUserID, FName, FAdministrator) VALUES (7, '王五', 0)");
    Exec(
        "INSERT INTO t_AccessRight (FUserID, FObjectType, FObjectID, FAccessMask) VALUES "
        "(7, 10, 100, 1), (7, 10, 100, 4), (7, 10, 200, 2)");
  }
  // The user keys are appended after the language, so each case supplies UserID, UserName or
  // neither.
  std::string ContextOf(const std::string& user) const {
    return "ConnectString={" + connect_string_ + "};LANGUAGE=chs;" + user;
  }
  // AccessCheck as QueryAccess makes it: three numbers, True or the given flag, a text.
  rt::Variant AccessCheck(const std::string& user, rt::Variant type, rt::Variant id,
                          rt::Variant rights, bool raise, rt::Variant* text) {
    rt::ObjectPtr security = rt::host::CreateInstance("ZephBase.SecurityInfo");
    // The text at index 5 travels by reference and is copied back afterwards, so the caller sees
    // the message the call writes into it.
    std::vector<rt::Variant> args = {ContextOf(user), type, id, rights, raise, *text};
    rt::Variant result = CallByRef(security, "AccessCheck", args);
    *text = args[5];
    EXPECT_EQ(args[1].ToString(), type.ToString());  // the numbers come back unchanged
    return result;
  }
};

TEST_F(SecurityInfoTest, CurrentUserComesFromTheContext) {
  rt::ObjectPtr security = rt::CreateObject("ZephBase.SecurityInfo");
  struct Case {
    const char* user;
    int32_t expected;
  };
  // A UserID is taken as given, without a lookup, while a UserName is looked up in t_User with
  // letter case ignored.
  const Case cases[] = {
      {"UserID=7", 7},
      {"UserID=42;UserName=nobody", 42},  // the host's number is not looked up
      {"UserName=王五", 7},
      {"UserName=administrator", 1},  // names compare without letter case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::Call(security, "GetCurrentUserID", {ContextOf(c.user)}).ToLong(), c.expected)
        << c.user;
  }
  struct Bad {
    const char* user;
    int32_t number;
  };
  // The cases are an unknown name, a non-numeric id, an empty id, and no user key at all.
  const Bad bad[] = {
      {"UserName=nobody", suite::kErrUnknownUser},
      {"UserID=abc", rt::kErrTypeMismatch},
      {"UserID=", rt::kErrInvalidProcCall},
      {"DBMS Name=SQLite", rt::kErrInvalidProcCall},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(
        RaisedBy([&] { rt::Call(security, "GetCurrentUserID", {ContextOf(b.user)}); }).Number(),
        b.number)
        << b.user;
  }
}

TEST_F(SecurityInfoTest, GrantsHeldRightsAndAdministrators) {
  struct Case {
    const char* user;
    int32_t type, id, rights;
    bool granted;
  };
  // Access is granted when the OR of the user's masks for that type and id holds every asked bit.
  // For 10/100, 1|4 = 5 covers 5 but not 2, or 3, which also needs bit 2. The administrator gets
  // any right on any object.
  const Case cases[] = {
      {"UserID=7", 10, 100, 1, true},
      {"UserID=7", 10, 100, 5, true},  // two rows add up
      {"UserID=7", 10, 100, 2, false},
      {"UserID=7", 10, 100, 3, false},  // every asked bit must be held
      {"UserID=7", 10, 200, 1, false},  // rights belong to one object
      {"UserName=王五", 10, 200, 2, true},
      {"UserID=1", 99, 99, 255, true},  // the administrator
      {"UserID=8", 10, 100, 1, false},  // no such user: no rights
  };
  for (const auto& c : cases) {
    rt::Variant text = "";
    rt::Variant result = AccessCheck(c.user, c.type, c.id, c.rights, false, &text);
    EXPECT_EQ(result.ToBool(), c.granted) << c.user << " " << c.id << " " << c.rights;
    // The text stays empty when access is granted and is filled with a message when it is refused.
    EXPECT_EQ(text.ToString().empty(), c.granted) << text.ToString();
  }
}

TEST_F(SecurityInfoTest, RefusalRaisesWhenAskedTo) {
  rt::Variant text = "delete bills";
  // With raise True a refusal raises kErrAccessDenied, and the description carries the caller's
  // text and the object as "type/id".
  rt::ComError e = RaisedBy([&] { AccessCheck("UserID=7", 10, 100, 2, true, &text); });
  EXPECT_EQ(e.Number(), suite::kErrAccessDenied);
  EXPECT_EQ(e.Source(), "ZephBase.SecurityInfo.AccessCheck");
  EXPECT_NE(e.Description().find("delete bills"), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("10/100"), std::string::npos) << e.Description();

  rt::Variant quiet = "delete bills";
  // With raise False the call returns False and writes a "Permission denied" message into the
  // text.
  EXPECT_FALSE(AccessCheck("UserID=7", 10, 100, 2, false, &quiet).ToBool());
  EXPECT_NE(quiet.ToString().find("Permission denied"), std::string::npos);
}

TEST_F(SecurityInfoTest, RefusesBadArguments) {
  // A type given as text, a rights mask of 0 and a fractional id are each refused.
  rt::Variant text = "";
  EXPECT_EQ(RaisedBy([&] { AccessCheck("UserID=7", "ten", 100, 1, true, &text); }).Number(),
            rt::kErrTypeMismatch);
  EXPECT_EQ(RaisedBy([&] { AccessCheck("UserID=7", 10, 100, 0, true, &text); }).Number(),
            rt::kErrInvalidProcCall);
  EXPECT_EQ(RaisedBy([&] { AccessCheck("UserID=7", 10, 1.5, 1, true, &text); }).Number(),
            rt::kErrTypeMismatch);
}

}  // namespace
}  // namespace suite_test
