// Failures of the four data operations: each raises the caught error with its tag
// first, and the account set is left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/com/error.h"
#include "runtime/host/transaction.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"

namespace r7m::stdcost::testing {
namespace {

// Each operation's error source is expected to start with its tag and "\r\n". When the operation
// refuses a call itself, the rest of the source is kClassSource; when it passes on an error it
// caught, the caught error's own source follows instead.
constexpr char kStartTag[] = "R7MStdCostPublic.CMStdCostPublic.StartStdCost";
constexpr char kIcTag[] = "R7MStdCostPublic.CMStdCostStart.UpdateICSystemProfile";
constexpr char kMakeTag[] = "R7MStdCostPublic.CMStdCostPublic.MakeStdCostEffectRequest";
constexpr char kApplyTag[] = "R7MStdCostPublic.CMStdCostPublic.UpdateEffectRequestData";
constexpr char kClassSource[] = "R7MStdCostPublic.CMStdCostPublic";

// These are valid parameters for making requisition 1001 of cost type 2 for period 2011.01. Tests
// start from them and replace or remove one key at a time.
std::shared_ptr<rt::lumo::Dictionary> MakePara() {
  return Para({{"CostTypeID", rt::Variant(int32_t{2})},
               {"CurYear", rt::Variant(int32_t{2011})},
               {"CurPeriod", rt::Variant(int32_t{1})},
               {"InterID", rt::Variant(int32_t{1001})},
               {"ClassTypeID", rt::Variant(int32_t{1010203})},
               {"BillNo", rt::Variant("ER01")},
               {"DatBegin", rt::Variant("2011-01-01")},
               {"DatEnd", rt::Variant("2011-01-31")}});
}

// These are valid parameters for applying requisition 1001. InvTypeInterIDs is a comma-separated
// list of bill ids, and the BadValue cases check that anything else in that list is refused.
std::shared_ptr<rt::lumo::Dictionary> ApplyPara() {
  return Para({{"CostTypeID", rt::Variant(int32_t{2})},
               {"InterID", rt::Variant(int32_t{1001})},
               {"YearPeriod", rt::Variant("2011.01")},
               {"CurYear", rt::Variant(int32_t{2011})},
               {"CurPeriod", rt::Variant(int32_t{1})},
               {"DateBegin", rt::Variant("2011-01-01")},
               {"InventoryType", rt::Variant(int32_t{2})},
               {"Closed", rt::Variant(int32_t{1})},
               {"InvTypeInterIDs", rt::Variant("5,6")},
               {"UserID", rt::Variant(int32_t{16394})}});
}

// One qualifying purchased item of cost type 2, so that a requisition would be made.
constexpr char kQualifyingItem[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FUnitID, FErpclsID, FPlanPrice, FPriceDecimal) "
    "VALUES (1, '1.01', 1, 1, 10, 2)\n"
    "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES (10, "
    "1010201, 'SP01', 2), (15, 1010201, 'SP05', 5)\n"
    "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (10, 1, 1, "
    "12), (15, 1, 1, 13)\n";

// Wrapping each operation as a call that takes only the connection string lets one loop drive all
// four the same way. The operations' results are thrown away because every call made through this
// table is expected to raise.
struct Operation {
  const char* name;
  const char* tag;
  std::function<void(CMStdCostPublic&, const std::string&)> call;
};

const Operation kOperations[] = {
    {"StartStdCost", kStartTag,
     [](CMStdCostPublic& s, const std::string& dsn) { s.StartStdCost(dsn); }},
    {"UpdateICSystemProfile", kIcTag,
     [](CMStdCostPublic& s, const std::string& dsn) { s.UpdateICSystemProfile(dsn); }},
    {"MakeStdCostEffectRequest", kMakeTag,
     [](CMStdCostPublic& s, const std::string& dsn) {
       s.MakeStdCostEffectRequest(dsn, MakePara());
     }},
    {"UpdateEffectRequestData", kApplyTag,
     [](CMStdCostPublic& s, const std::string& dsn) {
       s.UpdateEffectRequestData(dsn, ApplyPara());
     }},
};

// Every operation must turn a malformed connection context into an error with the context's
// number. Its source must begin with the operation's tag and still carry the caught source after
// it.
TEST(OperationErrorsTest, ContextErrorsCarryTheOperationsTagFirst) {
  AccountSet db;
  const std::string before = db.Dump();
  struct Context {
    const char* name;
    std::string dsn;
    int32_t number;
  };
  // A language key added a second time must give kErrDuplicateKey. A context that has a DBMS name
  // but no ConnectString must give kErrInvalidProcCall.
  const Context contexts[] = {
      {"key given twice", db.Dsn() + ";language=en", rt::kErrDuplicateKey},
      {"no ConnectString", "DBMS Name=SQLite;LANGUAGE=chs", rt::kErrInvalidProcCall},
  };
  for (const Operation& op : kOperations) {
    for (const Context& c : contexts) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.name);
      CMStdCostPublic service;
      // RaisedBy runs the call and returns the ComError it raised, so the number and source can be
      // checked afterwards.
      rt::ComError e = RaisedBy([&] { op.call(service, c.dsn); });
      EXPECT_EQ(e.Number(), c.number);
      const std::string prefix = std::string(op.tag) + "\r\n";
      EXPECT_EQ(e.Source().substr(0, prefix.size()), prefix) << e.Source();
      // Text after the tag shows the operation passed on the caught error's source instead of
      // replacing it.
      EXPECT_GT(e.Source().size(), prefix.size()) << "the caught source is kept";
    }
  }
  // The dump is taken once before every operation and context has run, so none of the eight
  // failing calls may leave anything behind.
  EXPECT_EQ(db.Dump(), before);
}

// Each setup lets the first batches of a call succeed and makes a later statement fail on a
// missing table. The dump is taken after setup, so an equal dump afterwards proves the earlier
// batches were rolled back too.
TEST(OperationErrorsTest, AMissingTableUndoesEverythingTheCallWrote) {
  struct Case {
    const char* name;
    const char* setup;
    const char* tag;
    std::function<void(CMStdCostPublic&, const std::string&)> call;
  };
  const Case cases[] = {
      // Batch 2 fails after batch 1 renamed the method and changed every item.
      {"StartStdCost without t_Item",
       "INSERT INTO t_ICItem (FItemID, FNumber, FTrack, FPlanPrice) VALUES (1, '1.01', 77, 3)\n"
       "DROP TABLE t_Item",
       kStartTag, [](CMStdCostPublic& s, const std::string& dsn) { s.StartStdCost(dsn); }},
      // Batch 2 fails after the twelve parameters were written.
      {"UpdateICSystemProfile without t_ICItemMaterial", "DROP TABLE t_ICItemMaterial", kIcTag,
       [](CMStdCostPublic& s, const std::string& dsn) { s.UpdateICSystemProfile(dsn); }},
      // Cost type 5 has no result tables of its own: batch C fails after batches A, B.
      {"MakeStdCostEffectRequest of a cost type without its tables", kQualifyingItem, kMakeTag,
       [](CMStdCostPublic& s, const std::string& dsn) {
         // Item 1 qualifies under cost type 5 because of bill SP05 (price 13 against plan 10). The
         // request therefore gets past its first batches before it reaches the cost type's missing
         // tables.
         auto para = MakePara();
         para->SetValue("CostTypeID", rt::Variant(int32_t{5}));
         s.MakeStdCostEffectRequest(dsn, para);
       }},
      // The promotion of calculated cost type 5 fails after the profile entry and
      // the other blocks were written.
      {"UpdateEffectRequestData promoting a cost type without its tables",
       "INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (5)\n"
       "INSERT INTO ICPlanAdjPrice (FInterID, FBillNo, FStatus) VALUES (5, 'PA5', 0)",
       kApplyTag,
       [](CMStdCostPublic& s, const std::string& dsn) {
         // The setup marks cost type 5 as calculated and adds plan adjustment bill 5, so applying
         // goes on as far as the promotion of that cost type.
         auto para = ApplyPara();
         para->SetValue("CostTypeID", rt::Variant(int32_t{5}));
         s.UpdateEffectRequestData(dsn, para);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountSet db;
    db.Exec(c.setup);
    const std::string before = db.Dump();
    CMStdCostPublic service;
    // SqlTrace records the statements and errors the call produces. A non-empty Errors() tells a
    // database failure apart from a parameter refusal, which runs no statement.
    SqlTrace trace;
    rt::ComError e = RaisedBy([&] { c.call(service, db.Dsn()); });
    EXPECT_FALSE(trace.Errors().empty()) << "the failure comes from a statement";
    const std::string prefix = std::string(c.tag) + "\r\n";
    EXPECT_EQ(e.Source().substr(0, prefix.size()), prefix) << e.Source();
    EXPECT_EQ(db.Dump(), before);
  }
}

// Each case is one parameter key set to a value the operation must refuse. The make flag chooses
// which operation and which base parameters are used.
struct BadValue {
  const char* name;
  bool make;  // MakeStdCostEffectRequest, else UpdateEffectRequestData
  const char* key;
  rt::Variant value;
  // Refused before any statement; otherwise (the requisition's own keys, read only
  // once an item qualifies) before the requisition is written.
  bool before_any_statement = true;
};

// A refusal is raised by the operation itself, so the source is exactly the tag plus kClassSource
// with no caught source. The description must name the bad key in double quotes.
TEST(OperationErrorsTest, BadParameterValuesAreRefusedBeforeTheyAreUsed) {
  const BadValue cases[] = {
      {"cost type with a statement", true, "CostTypeID", rt::Variant("2; DELETE FROM t_ICItem")},
      {"cost type negative", true, "CostTypeID", rt::Variant(int32_t{-1})},
      {"year with a letter", true, "CurYear", rt::Variant("2011a")},
      {"period as a fraction", true, "CurPeriod", rt::Variant(1.5)},
      {"requisition id Null", true, "InterID", rt::Variant::Null(), false},
      {"class as text", true, "ClassTypeID", rt::Variant("standard"), false},
      {"first date day first", true, "DatBegin", rt::Variant("31/01/2011"), false},
      {"last date with a quote", true, "DatEnd", rt::Variant("2011-01-31' --"), false},
      {"year-period with one digit", false, "YearPeriod", rt::Variant("2011.1")},
      {"date of the bills", false, "DateBegin", rt::Variant("yesterday")},
      {"bill list with a condition", false, "InvTypeInterIDs", rt::Variant("5) OR (1=1")},
      {"checker as text", false, "UserID", rt::Variant("admin")},
      {"requisition id as a fraction", false, "InterID", rt::Variant(1001.5)},
      {"cost type empty", false, "CostTypeID", rt::Variant("")},
      {"cost type negative text", false, "CostTypeID", rt::Variant("-1")},
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.name);
    AccountSet db;
    db.Exec(kQualifyingItem);
    const std::string before = db.Dump();
    CMStdCostPublic service;
    SqlTrace trace;
    // SetValue replaces only the one key, so every other parameter stays valid and the bad value
    // alone explains the refusal.
    auto para = c.make ? MakePara() : ApplyPara();
    para->SetValue(c.key, c.value);
    rt::ComError e = RaisedBy([&] {
      if (c.make)
        service.MakeStdCostEffectRequest(db.Dsn(), para);
      else
        service.UpdateEffectRequestData(db.Dsn(), para);
    });
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    EXPECT_EQ(e.Source(), std::string(c.make ? kMakeTag : kApplyTag) + "\r\n" + kClassSource);
    EXPECT_NE(e.Description().find("\"" + std::string(c.key) + "\""), std::string::npos)
        << e.Description();
    // Keys checked up front must stop the call before any work statement. The requisition's own
    // keys may let the qualifying queries run, but no batch may touch StdCost_EffectRequisition or
    // its entries.
    if (c.before_any_statement) {
      EXPECT_TRUE(trace.Work().empty()) << trace.Work().front();
    } else {
      for (const std::string& batch : trace.Work())
        EXPECT_EQ(batch.find("StdCost_EffectRequisition"), std::string::npos) << batch;
    }
    EXPECT_EQ(db.Dump(), before);
  }
}

// Nothing qualifies here, so the call returns false and is never refused. It stays false even with
// a Null BillNo, an unparsable DatBegin and no InterID, because those keys are read only after an
// item qualifies.
TEST(OperationErrorsTest, WithNothingQualifyingTheRequisitionKeysAreNotRead) {
  AccountSet db;  // no item qualifies
  const std::string before = db.Dump();
  auto para = MakePara();
  para->SetValue("BillNo", rt::Variant::Null());
  para->SetValue("DatBegin", rt::Variant("not a date"));
  para->Remove("InterID");
  CMStdCostPublic service;
  EXPECT_FALSE(service.MakeStdCostEffectRequest(db.Dsn(), para));
  EXPECT_EQ(db.Dump(), before);
}

// Applying with no parameters raises kErrObjectNotSet as the operation's own refusal. Making a
// request with no parameters just returns false instead.
TEST(OperationErrorsTest, ApplyingWithoutParametersIsAnError) {
  AccountSet db;
  const std::string before = db.Dump();
  CMStdCostPublic service;
  rt::ComError e = RaisedBy([&] { service.UpdateEffectRequestData(db.Dsn(), nullptr); });
  EXPECT_EQ(e.Number(), rt::kErrObjectNotSet);
  EXPECT_EQ(e.Source(), std::string(kApplyTag) + "\r\n" + kClassSource);
  EXPECT_EQ(db.Dump(), before);
}

// Every way out of an operation ends with the operation's own vote, so a caller's
// earlier vote never decides: success votes to commit, a refusal or a proposal of
// nothing votes to abort (its work, if any, is rolled back).
TEST(OperationVotesTest, EachSuccessAndRefusalEndsWithItsOwnVote) {
  // Each case gives a setup, a call that checks the result, and the vote the operation must leave
  // as its last.
  struct Case {
    const char* name;
    const char* setup;
    std::function<void(CMStdCostPublic&, const std::string&)> call;
    rt::host::Vote vote;
  };
  constexpr auto kComplete = rt::host::Vote::kComplete;
  constexpr auto kAbort = rt::host::Vote::kAbort;
  const Case cases[] = {
      {"StartStdCost enables", "",
       [](CMStdCostPublic& s, const std::string& dsn) { EXPECT_EQ(s.StartStdCost(dsn), ""); },
       kComplete},
      {"StartStdCost refuses",
       "INSERT INTO ICInvInitial (FItemID, FStockID, FBegQty, FBegBal) VALUES (1, 1, 2, 25)",
       [](CMStdCostPublic& s, const std::string& dsn) { EXPECT_NE(s.StartStdCost(dsn), ""); },
       kAbort},
      {"UpdateICSystemProfile", "",
       [](CMStdCostPublic& s, const std::string& dsn) {
         EXPECT_TRUE(s.UpdateICSystemProfile(dsn));
       },
       kComplete},
      {"MakeStdCostEffectRequest proposes", kQualifyingItem,
       [](CMStdCostPublic& s, const std::string& dsn) {
         EXPECT_TRUE(s.MakeStdCostEffectRequest(dsn, MakePara()));
       },
       kComplete},
      {"MakeStdCostEffectRequest proposes nothing", "",
       [](CMStdCostPublic& s, const std::string& dsn) {
         EXPECT_FALSE(s.MakeStdCostEffectRequest(dsn, MakePara()));
       },
       kAbort},
      {"MakeStdCostEffectRequest without parameters", "",
       [](CMStdCostPublic& s, const std::string& dsn) {
         EXPECT_FALSE(s.MakeStdCostEffectRequest(dsn, nullptr));
       },
       kAbort},
      {"UpdateEffectRequestData", kQualifyingItem,
       [](CMStdCostPublic& s, const std::string& dsn) {
         EXPECT_TRUE(s.UpdateEffectRequestData(dsn, ApplyPara()));
       },
       kComplete},
  };
  for (const Case& c : cases) {
    // Both earlier votes are tried, so a case passes only if the operation casts its own vote
    // afterwards and never leaves the caller's vote standing.
    for (rt::host::Vote earlier : {kComplete, kAbort}) {
      SCOPED_TRACE(c.name);
      AccountSet db;
      // An empty setup string is skipped instead of being executed.
      if (*c.setup) db.Exec(c.setup);
      CMStdCostPublic service;
      // The vote starts as kNone, so a call that never votes fails the expectation.
      rt::host::Vote vote = rt::host::Vote::kNone;
      rt::host::RunTransactional([&] {
        rt::host::CurrentTransaction()->SetVote(earlier);
        c.call(service, db.Dsn());
        // The last vote is read straight after the call and before the test's own SetAbort. That
        // way the operation's vote is captured and the test's abort cannot hide it.
        vote = rt::host::CurrentTransaction()->LastVote();
        rt::host::SetAbort();
        return 0;
      });
      EXPECT_EQ(vote, c.vote);
    }
  }
}

}  // namespace
}  // namespace r7m::stdcost::testing
