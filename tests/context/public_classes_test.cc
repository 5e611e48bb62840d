// The frame of the two public classes: identity and dispatch, binding, votes and
// error chaining, GetSystemProfile and UpdateOPHoursCostItem.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/com/registry.h"
#include "runtime/host/transaction.h"
#include "src/period/c_periodic.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tests/context/context_test_support.h"
#include "tests/fixture/account_set.h"

namespace r7m {
namespace {

using testing_support::RecordingDsn;
using testing_support::RecordingProvider;
using fixture::RaisedBy;

// Checks that each public member's name, slot and dispatch id appear in declaration order, and
// that GetIdOfName finds each member from its lower-cased name, so dispatch lookup ignores case.
TEST(PublicClassTest, IdentitiesSlotsAndDispatchIds) {
  struct Expected {
    const char* name;
    int slot;
    int32_t dispid;
  };
  const Expected stdcost[] = {
      {"UpdateICSystemProfile", 7, 0x60030002},
      {"GetSystemProfile", 8, 0x60030005},
      {"StartStdCost", 9, 0x60030006},
      {"UpdateOPHoursCostItem", 10, 0x60030009},
      {"MakeStdCostEffectRequest", 11, 0x6003000C},
      {"UpdateEffectRequestData", 12, 0x6003000F},
  };
  auto members = CMStdCostPublic::Members();
  ASSERT_EQ(members.size(), std::size(stdcost));
  CMStdCostPublic service;
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_STREQ(members[i].name, stdcost[i].name);
    EXPECT_EQ(members[i].slot, stdcost[i].slot);
    EXPECT_EQ(members[i].dispid, stdcost[i].dispid);
    EXPECT_EQ(service.GetIdOfName(rt::Lower(stdcost[i].name)), stdcost[i].dispid);
  }
  // A name missing from the member table resolves to -1 even though the class has such a method.
  EXPECT_EQ(service.GetIdOfName("BindContext"), -1) << "private, not in the type library";

  const Expected periodic[] = {{"CheckIsEoPCostVarClosing", 7, 0x60030002},
                               {"ClosePeriod", 8, 0x60030003},
                               {"SetCurrentPeriod", 9, 0x60030006}};
  auto period_members = CPeriodic::Members();
  ASSERT_EQ(period_members.size(), std::size(periodic));
  for (size_t i = 0; i < period_members.size(); ++i) {
    EXPECT_STREQ(period_members[i].name, periodic[i].name);
    EXPECT_EQ(period_members[i].slot, periodic[i].slot);
    EXPECT_EQ(period_members[i].dispid, periodic[i].dispid);
  }

  // CMStdCostPublic must answer each of these interface ids; the id checked last is accepted by
  // CPeriodic and refused by CMStdCostPublic.
  for (const char* iid :
       {"{D376D994-2CDF-43A4-ABA1-B5B778DB0B96}", "{4bd77d96-51d1-4c37-8ec2-9ec92443df5f}",
        "{EF0DFECC-BCEC-4863-8D55-78C9DC4E86AF}", "{AD20C139-CCB9-4EA6-BCBA-CE5C5C6EB38A}",
        "{57B1102E-EC7E-4F8C-A713-88238DA2AE78}"}) {
    EXPECT_TRUE(CMStdCostPublic::SupportsInterface(iid)) << iid;
  }
  EXPECT_FALSE(CMStdCostPublic::SupportsInterface("{BAB76B7F-1D0E-47F7-999F-2D2DEBECEDFF}"));
  EXPECT_TRUE(CPeriodic::SupportsInterface("{BAB76B7F-1D0E-47F7-999F-2D2DEBECEDFF}"));
}

TEST(PublicClassTest, CreatedByProgIdOrClassId) {
  // Prog ids resolve regardless of case, and each class can also be created from its class id.
  EXPECT_EQ(rt::CreateObject("R7MStdCostPublic.CMStdCostPublic")->ClassName(), "CMStdCostPublic");
  EXPECT_EQ(rt::CreateObject("r7mstdcostpublic.cperiodic")->ClassName(), "CPeriodic");
  EXPECT_EQ(rt::CreateObject("{9F4C408D-114F-479F-9EE4-14722EE10D89}")->ClassName(),
            "CMStdCostPublic");
  EXPECT_EQ(rt::CreateObject("{1636D78E-225C-4F19-8896-7A5979E0D261}")->ClassName(), "CPeriodic");
}

// Stands in for "ZephBase.SystemProfile": records what GetProfile receives.
class StandInProfile : public rt::Object {
 public:
  std::string ClassName() const override { return "SystemProfile"; }
  // Only GetProfile is handled here, and other names go to the base Invoke. It records the
  // arguments and whether a host transaction is current, then throws if fail is set and otherwise
  // returns answer.
  rt::Variant Invoke(std::string_view name, rt::CallKind kind,
                     std::span<rt::Variant> args) override {
    if (name != "GetProfile") return rt::Object::Invoke(name, kind, args);
    received.assign(args.begin(), args.end());
    in_transaction = rt::host::CurrentTransaction() != nullptr;
    // The error carries a source, help file and help context, so tests can see which of these
    // fields the caller keeps and which it clears.
    if (fail) throw rt::ComError(-2147217865, "ZephBase.SystemProfile", "no table", "p.chm", 3);
    return answer;
  }
  std::vector<rt::Variant> received;
  bool in_transaction = false;
  bool fail = false;
  rt::Variant answer = rt::Variant("1");
};

class GetSystemProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override hands out the shared profile_ for this prog id, so the test sees exactly what
    // the service passes; it also records whether the object was created inside a transaction.
    rt::Registry::Instance().Override("ZephBase.SystemProfile", [this] {
      created_in_transaction_ = rt::host::CurrentTransaction() != nullptr;
      return std::static_pointer_cast<rt::Object>(profile_);
    });
  }
  // Removing the override lets later tests get the registry's normal entry for the prog id again.
  void TearDown() override { rt::Registry::Instance().RemoveOverride("ZephBase.SystemProfile"); }
  std::shared_ptr<StandInProfile> profile_ = std::make_shared<StandInProfile>();
  bool created_in_transaction_ = false;
};

TEST_F(GetSystemProfileTest, PassesTheTextsOnUnchangedInsideTheTransaction) {
  rt::ObjectPtr service = rt::CreateObject(CMStdCostPublic::kProgId);
  profile_->answer = rt::Variant::Null();
  // The first text is not a valid connection string, yet it reaches GetProfile unchanged:
  // GetSystemProfile does not parse it.
  rt::Variant value = rt::Call(
      service, "GetSystemProfile",
      {rt::Variant("not;a=valid;;dsn{"), rt::Variant("StdCost"), rt::Variant("StdCostStrategy")});
  EXPECT_TRUE(value.IsNull()) << "the component's value comes back unchanged";
  ASSERT_EQ(profile_->received.size(), 3u);
  EXPECT_EQ(profile_->received[0].ToString(), "not;a=valid;;dsn{");
  EXPECT_EQ(profile_->received[1].ToString(), "StdCost");
  EXPECT_EQ(profile_->received[2].ToString(), "StdCostStrategy");
  EXPECT_TRUE(created_in_transaction_);
  EXPECT_TRUE(profile_->in_transaction);
  // Once the call returns no transaction is current, so the transaction the service ran in ended
  // with the call.
  EXPECT_EQ(rt::host::CurrentTransaction(), nullptr);
}

TEST_F(GetSystemProfileTest, CastsNoVoteAndChainsItsTagAfterTheCaughtSource) {
  CMStdCostPublic service;
  // SetAbort is cast before the call, and the last vote is still abort after GetSystemProfile
  // returns, so GetSystemProfile casts no vote of its own.
  rt::host::RunTransactional([&] {
    rt::host::SetAbort();
    EXPECT_EQ(service.GetSystemProfile("", "StdCost", "CurrentYear").ToString(), "1");
    EXPECT_EQ(rt::host::CurrentTransaction()->LastVote(), rt::host::Vote::kAbort);
  });

  profile_->fail = true;
  rt::ComError e = RaisedBy([&] { service.GetSystemProfile("", "StdCost", "CurrentYear"); });
  EXPECT_EQ(e.Number(), -2147217865);
  EXPECT_EQ(e.Description(), "no table");
  // The caught source comes first and the operation's tag follows it, joined by CRLF; the help
  // file and help context are cleared.
  EXPECT_EQ(e.Source(),
            "ZephBase.SystemProfile\r\nR7MStdCostPublic.CMStdCostPublic.GetSystemProfile");
  EXPECT_EQ(e.HelpFile(), "");
  EXPECT_EQ(e.HelpContext(), 0);
  EXPECT_EQ(service.BoundParse(), nullptr) << "GetSystemProfile does not bind";
}

// UpdateOPHoursCostItem returns Empty for Null, Nothing and a text alike; it casts no vote, opens
// no session and binds no parser.
TEST(UpdateOPHoursCostItemTest, IgnoresWhateverItIsGiven) {
  auto provider = RecordingProvider::Install();
  rt::ObjectPtr service = rt::CreateObject(CMStdCostPublic::kProgId);
  for (const rt::Variant& data : {rt::Variant::Null(), rt::Variant::Nothing(), rt::Variant("x")}) {
    rt::host::RunTransactional([&] {
      EXPECT_TRUE(
          rt::Call(service, "UpdateOPHoursCostItem", {rt::Variant::Null(), data}).IsEmpty());
      EXPECT_EQ(rt::host::CurrentTransaction()->LastVote(), rt::host::Vote::kNone);
    });
  }
  EXPECT_TRUE(provider->sessions.empty());
  EXPECT_EQ(std::static_pointer_cast<CMStdCostPublic>(service)->BoundParse(), nullptr);
}

// The data operations of both classes, each called with one sDsn.
struct DataOperation {
  const char* name;
  const ErrorPath* path;
  std::function<void(const std::string& dsn)> call;
};

// dict is captured by value, so the shared Dictionary lives as long as the lambdas; service and
// periodic are captured by reference, so the caller must keep both alive while the calls run.
std::vector<DataOperation> DataOperations(CMStdCostPublic& service, CPeriodic& periodic) {
  auto dict = std::make_shared<rt::lumo::Dictionary>();
  return {
      {"UpdateICSystemProfile", &kUpdateICSystemProfilePath,
       [&](const std::string& d) { service.UpdateICSystemProfile(d); }},
      {"StartStdCost", &kStartStdCostPath, [&](const std::string& d) { service.StartStdCost(d); }},
      {"MakeStdCostEffectRequest", &kMakeStdCostEffectRequestPath,
       [&, dict](const std::string& d) { service.MakeStdCostEffectRequest(d, dict); }},
      {"UpdateEffectRequestData", &kUpdateEffectRequestDataPath,
       [&, dict](const std::string& d) { service.UpdateEffectRequestData(d, dict); }},
      {"CheckIsEoPCostVarClosing", &kCheckIsEoPCostVarClosingPath,
       [&](const std::string& d) { periodic.CheckIsEoPCostVarClosing(d); }},
      {"ClosePeriod", &kClosePeriodPath, [&](const std::string& d) { periodic.ClosePeriod(d); }},
      {"SetCurrentPeriod", &kSetCurrentPeriodPath,
       [&](const std::string& d) { periodic.SetCurrentPeriod(d, 2011, 3); }},
  };
}

TEST(BindContextTest, ADuplicateKeyFailsEveryDataOperationWithItsTagAndOpensNothing) {
  auto provider = RecordingProvider::Install();
  CMStdCostPublic service;
  CPeriodic periodic;
  // RecordingDsn already includes LANGUAGE, so adding Language=en repeats the key, and keys
  // compare without regard to case; binding then fails with kErrDuplicateKey before any connection
  // is opened.
  const std::string dsn = RecordingDsn("Language=en");  // LANGUAGE is already there
  for (const DataOperation& op : DataOperations(service, periodic)) {
    rt::host::Vote vote = rt::host::Vote::kNone;
    rt::ComError e(0, "", "");
    rt::host::RunTransactional([&] {
      e = RaisedBy([&] { op.call(dsn); });
      vote = rt::host::CurrentTransaction()->LastVote();
    });
    EXPECT_EQ(e.Number(), rt::kErrDuplicateKey) << op.name;
    const std::string tag = op.path->tag;
    // Under kTagOnly the source is the tag alone; under any other rule, the parser's source CParse
    // follows the tag after CRLF.
    std::string expected_source =
        op.path->rule == SourceRule::kTagOnly ? tag : tag + "\r\nR7MStdCostPublic.CParse";
    EXPECT_EQ(e.Source(), expected_source) << op.name;
    // The vote shows the path's abort_on_error: abort when it is set, otherwise no vote at all.
    EXPECT_EQ(vote, op.path->abort_on_error ? rt::host::Vote::kAbort : rt::host::Vote::kNone)
        << op.name;
  }
  EXPECT_TRUE(provider->sessions.empty()) << "binding failed before any connection";
}

TEST(BindContextTest, EachCallBindsAfreshAndReleasesTheEarlierBinding) {
  RecordingProvider::Install();
  CMStdCostPublic service;
  // Errors from the data work are swallowed, because only the binding state left on the service is
  // checked.
  auto ignore_errors = [](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const rt::ComError&) {
      // Only the binding matters here.
    }
  };
  ignore_errors([&] { service.StartStdCost(RecordingDsn()); });
  // A weak_ptr lets the test see the service release the first parser without the test keeping
  // that parser alive itself.
  std::weak_ptr<CParse> first = service.BoundParse();
  ASSERT_FALSE(first.expired());
  ignore_errors(
      [&] { service.UpdateICSystemProfile("ConnectString={Provider=Recording};LANGUAGE=en"); });
  EXPECT_TRUE(first.expired()) << "the new data source released the old parser";
  EXPECT_EQ(service.BoundParse()->LanguageID(), "en");
  EXPECT_EQ(service.BoundDataSource()->ParseObject(), service.BoundParse());
  // The braced value is unwrapped: ConnectString={Provider=Recording} gives the connect string
  // Provider=Recording, and LANGUAGE=en gives the language id en.
  EXPECT_EQ(service.BoundDataSource()->ConnectString(), "Provider=Recording");
}

// With the second argument Nothing or an empty Variant, the call returns a Boolean False and votes
// to abort, and it opens no session.
TEST(MakeStdCostEffectRequestTest, WithoutParametersReturnsFalseAndVotesToAbort) {
  auto provider = RecordingProvider::Install();
  rt::ObjectPtr service = rt::CreateObject(CMStdCostPublic::kProgId);
  for (const rt::Variant& unset : {rt::Variant::Nothing(), rt::Variant()}) {
    rt::host::RunTransactional([&] {
      rt::Variant result =
          rt::Call(service, "MakeStdCostEffectRequest", {rt::Variant(RecordingDsn()), unset});
      EXPECT_EQ(result.Type(), rt::VarType::kBoolean);
      EXPECT_FALSE(result.ToBool());
      EXPECT_EQ(rt::host::CurrentTransaction()->LastVote(), rt::host::Vote::kAbort);
    });
  }
  EXPECT_TRUE(provider->sessions.empty());
}

// Dispatch converts and counts arguments before the operation runs; each failure has its own error
// number, and its source begins with the library name.
TEST(DispatchArgumentsTest, ConvertedBeforeTheOperationRuns) {
  rt::ObjectPtr periodic = rt::CreateObject(CPeriodic::kProgId);
  rt::ObjectPtr service = rt::CreateObject(CMStdCostPublic::kProgId);
  struct Case {
    const char* label;
    rt::ObjectPtr target;
    const char* method;
    std::vector<rt::Variant> args;
    int32_t number;
  };
  const Case cases[] = {
      {"year not a number",
       periodic,
       "SetCurrentPeriod",
       {rt::Variant("x"), rt::Variant("abc"), rt::Variant(int32_t{1})},
       rt::kErrTypeMismatch},
      {"Null text", periodic, "ClosePeriod", {rt::Variant::Null()}, rt::kErrTypeMismatch},
      {"missing required",
       periodic,
       "SetCurrentPeriod",
       {rt::Variant("x"), rt::Variant::Missing(), rt::Variant(int32_t{1})},
       rt::kErrArgNotOptional},
      {"too few", service, "GetSystemProfile", {rt::Variant("x")}, rt::kErrWrongArgCount},
      {"not a Dictionary",
       service,
       "UpdateEffectRequestData",
       {rt::Variant("x"), rt::Variant(int32_t{1})},
       rt::kErrTypeMismatch},
      {"no such member", service, "BindContext", {rt::Variant("x")}, rt::kErrNotSupported},
  };
  for (const Case& c : cases) {
    rt::ComError e = RaisedBy([&] { rt::Call(c.target, c.method, c.args); });
    EXPECT_EQ(e.Number(), c.number) << c.label;
    EXPECT_EQ(e.Source().find("R7MStdCostPublic."), 0u) << c.label;
  }
  // The optional bUnClosed may be left out; the call reaches the operation's binding.
  rt::ComError e = RaisedBy([&] {
    rt::Call(
        periodic, "SetCurrentPeriod",
        {rt::Variant("A=1;a=2"), rt::Variant("2011"), rt::Variant(3.0), rt::Variant::Missing()});
  });
  EXPECT_EQ(e.Number(), rt::kErrDuplicateKey);
  std::vector<rt::Variant> by_id = {rt::Variant("A=1;a=2")};
  // Calling by dispatch id 0x60030003, ClosePeriod's id in the table above, takes the same path as
  // calling by name: the tag comes first and CParse follows.
  EXPECT_EQ(
      RaisedBy([&] { periodic->InvokeById(0x60030003, rt::CallKind::kMethod, by_id); }).Source(),
      "R7MStdCostPublic.CPeriodic.ClosePeriod\r\nR7MStdCostPublic.CParse");
}

// RunPublicCall applies an ErrorPath to an error raised inside it. The path sets the order of the
// caught source and the tag, whether the help file and help context survive, and the vote.
TEST(ErrorPathTest, EachOperationsRuleAsCallersReadIt) {
  struct Case {
    const ErrorPath* path;
    const char* source;  // for a caught source "Provider"
    bool keeps_help;
    bool aborts;
  };
  // Most paths put the tag before the caught source, while GetSystemProfile puts it after;
  // SetCurrentPeriod's short tag replaces the caught source entirely.
  const Case cases[] = {
      {&kGetSystemProfilePath, "Provider\r\nR7MStdCostPublic.CMStdCostPublic.GetSystemProfile",
       false, false},
      {&kStartStdCostPath, "R7MStdCostPublic.CMStdCostPublic.StartStdCost\r\nProvider", false,
       true},
      {&kUpdateICSystemProfilePath,
       "R7MStdCostPublic.CMStdCostStart.UpdateICSystemProfile\r\nProvider", true, true},
      {&kMakeStdCostEffectRequestPath,
       "R7MStdCostPublic.CMStdCostPublic.MakeStdCostEffectRequest\r\nProvider", true, true},
      {&kUpdateEffectRequestDataPath,
       "R7MStdCostPublic.CMStdCostPublic.UpdateEffectRequestData\r\nProvider", false, true},
      {&kCheckIsEoPCostVarClosingPath,
       "R7MStdCostPublic.CMStdCostPublic.CheckIsEoPCostVarClosing\r\nProvider", false, false},
      {&kClosePeriodPath, "R7MStdCostPublic.CPeriodic.ClosePeriod\r\nProvider", false, true},
      {&kSetCurrentPeriodPath, "CPeriodic.SetCurrentPeriod", true, true},
  };
  for (const Case& c : cases) {
    rt::host::Vote vote = rt::host::Vote::kNone;
    rt::ComError e(0, "", "");
    rt::host::RunTransactional([&] {
      // SetComplete is cast first, so a final vote of complete means the path left the vote alone,
      // and abort means the path replaced it.
      rt::host::SetComplete();
      e = RaisedBy([&] {
        RunPublicCall(*c.path,
                      [] { throw rt::ComError(3704, "Provider", "closed", "ado.chm", 12); });
      });
      vote = rt::host::CurrentTransaction()->LastVote();
    });
    EXPECT_EQ(e.Number(), 3704) << c.path->tag;
    EXPECT_EQ(e.Description(), "closed") << c.path->tag;
    EXPECT_EQ(e.Source(), c.source) << c.path->tag;
    EXPECT_EQ(e.HelpFile(), c.keeps_help ? "ado.chm" : "") << c.path->tag;
    EXPECT_EQ(e.HelpContext(), c.keeps_help ? 12 : 0) << c.path->tag;
    EXPECT_EQ(vote, c.aborts ? rt::host::Vote::kAbort : rt::host::Vote::kComplete) << c.path->tag;
    // The caught error also stays as the thread's pending error after RunPublicCall rethrows it.
    EXPECT_EQ(rt::Err().number, 3704) << "the caught error is the thread's pending error";
  }

  // A conversion in our own code raises without a source; the class's name stands in.
  rt::ComError own =
      RaisedBy([] { RunPublicCall(kClosePeriodPath, [] { return rt::Variant("abc").ToLong(); }); });
  EXPECT_EQ(own.Number(), rt::kErrTypeMismatch);
  EXPECT_EQ(own.Source(), "R7MStdCostPublic.CPeriodic.ClosePeriod\r\nR7MStdCostPublic.CPeriodic");
  // The pending error is cleared so it cannot carry over into later tests on this thread.
  rt::ClearPendingError();
}

}  // namespace
}  // namespace r7m
