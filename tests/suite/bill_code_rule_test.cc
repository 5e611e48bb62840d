// "R7MBillCodeRule.clsBillCodeRule" in both of the library's call shapes: the period
// close's (connect text, request, True) and GetBillNumber's (connect text, request,
// flag, dictionary of further numbers).
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "suite/components/suite_errors.h"
#include "suite_db_fixture.h"

namespace suite_test {
namespace {

using rt::lumo::Dictionary;

class BillCodeRuleTest : public SuiteDbTest {
 protected:
  // The connect text the period close builds from its open connection.
  std::string ConnectText() const { return "ConnectString={" + connect_string_ + "};Language=chs"; }

  static std::shared_ptr<Dictionary> Request(int32_t bill_type) {
    auto request = std::make_shared<Dictionary>();
    request->SetValue("FBillType", bill_type);
    request->SetValue("FDate", rt::Variant::Date(rt::DateSerial(2011, 9, 30, 10, 0, 0)));
    return request;
  }
  // GetBillNumber's request.
  static std::shared_ptr<Dictionary> MultiRequest(int32_t bill_type, int32_t count, bool more) {
    auto request = std::make_shared<Dictionary>();
    request->SetValue("FDate", rt::Variant::Date(rt::DateSerial(2011, 9, 30)));
    request->SetValue("FBillType", bill_type);
    request->SetValue("BillNumber", count);
    request->SetValue("AutoUpdateCurNo", true);
    request->SetValue("MoreBillID", more);
    return request;
  }

  // The period close's call: three arguments, the request passed on from call to call.
  std::string NewBillId(rt::Variant& request) const {
    rt::ObjectPtr rule = rt::CreateObject("R7MBillCodeRule.clsBillCodeRule");
    std::vector<rt::Variant> args = {ConnectText(), request, true};
    rt::Variant number = CallByRef(rule, "GetNewBillID", args);
    request = args[1];
    return number.ToString();
  }
  std::string NewBillId(int32_t bill_type) const {
    rt::Variant request(rt::ObjectPtr(Request(bill_type)));
    return NewBillId(request);
  }
  int32_t Counter(int32_t bill_type) const {
    return Value("SELECT FCurNo FROM t_BillCodeRule WHERE FBillType = " +
                  std::to_string(bill_type))
        .ToLong();
  }
};

TEST_F(BillCodeRuleTest, NumbersFollowTheRuleOfEachBillType) {
  rt::Variant request(rt::ObjectPtr(Request(1010200)));
  rt::ObjectPtr sent = request.ToObject();
  EXPECT_EQ(NewBillId(request), "BZSJ000001");
  EXPECT_EQ(NewBillId(request), "BZSJ000002");
  EXPECT_EQ(request.ToObject(), sent);  // the request comes back to be used again
  EXPECT_EQ(NewBillId(1010205), "ZDYF000001");
  EXPECT_EQ(NewBillId(1010200), "BZSJ000003");

  Exec(
      "INSERT INTO t_BillCodeRule (FBillType, FBillName, FPrefix, FSerialLength, FStep, FCurNo) "
      "VALUES (900, 'Test', 'T-', 3, 5, 995)");
  EXPECT_EQ(NewBillId(900), "T-1000");  // wider than the length once the serial needs it
  EXPECT_EQ(NewBillId(900), "T-1005");
  EXPECT_EQ(Counter(900), 1005);
}

TEST_F(BillCodeRuleTest, GivesSeveralNumbersIntoTheSecondDictionary) {
  rt::ObjectPtr rule = rt::CreateObject("R7MBillCodeRule.clsBillCodeRule");
  auto more = std::make_shared<Dictionary>();
  std::vector<rt::Variant> args = {ConnectText(), rt::ObjectPtr(MultiRequest(1010204, 3, true)),
                                   false, rt::ObjectPtr(more)};
  EXPECT_EQ(CallByRef(rule, "GetNewBillID", args).ToString(), "GXGS000001");
  EXPECT_TRUE(args[2].ToBool());  // the caller's flag learns that the numbers were taken
  ASSERT_EQ(more->Count(), 3);
  EXPECT_EQ(more->Value("1").ToString(), "GXGS000001");
  EXPECT_EQ(more->Value("3").ToString(), "GXGS000003");
  EXPECT_EQ(Counter(1010204), 3);

  // Without MoreBillID one number is given, whatever the count says.
  std::vector<rt::Variant> single = {ConnectText(), rt::ObjectPtr(MultiRequest(1010204, 3, false)),
                                     true, rt::ObjectPtr(std::make_shared<Dictionary>())};
  EXPECT_EQ(CallByRef(rule, "GetNewBillID", single).ToString(), "GXGS000004");
  EXPECT_EQ(Counter(1010204), 4);
}

TEST_F(BillCodeRuleTest, LookingOnlyMovesNothing) {
  rt::ObjectPtr rule = rt::CreateObject("R7MBillCodeRule.clsBillCodeRule");
  auto no_update = MultiRequest(1010200, 2, true);
  no_update->SetValue("AutoUpdateCurNo", false);
  auto more = std::make_shared<Dictionary>();
  std::vector<rt::Variant> peek = {ConnectText(), rt::ObjectPtr(no_update), true,
                                   rt::ObjectPtr(more)};
  EXPECT_EQ(CallByRef(rule, "GetNewBillID", peek).ToString(), "BZSJ000001");
  EXPECT_EQ(more->Value("2").ToString(), "BZSJ000002");
  EXPECT_FALSE(peek[2].ToBool());
  EXPECT_EQ(CallByRef(rule, "GetNewBillID", peek).ToString(), "BZSJ000001");
  EXPECT_EQ(Counter(1010200), 0);
  EXPECT_EQ(NewBillId(1010200), "BZSJ000001");
}

TEST_F(BillCodeRuleTest, RefusalsMoveNothing) {
  Exec(
      "INSERT INTO t_BillCodeRule (FBillType, FPrefix, FSerialLength, FStep, FCurNo) VALUES "
      "(901, 'Z', 4, 0, 7), (902, 'F', 4, 1, 2147483646)");
  rt::ObjectPtr rule = rt::CreateObject("R7MBillCodeRule.clsBillCodeRule");
  auto call = [&](rt::Variant request) {
    std::vector<rt::Variant> args = {ConnectText(), request, true};
    CallByRef(rule, "GetNewBillID", args);
  };
  auto no_type = std::make_shared<Dictionary>();
  auto text_type = Request(0);
  text_type->SetValue("FBillType", "abc");
  struct Case {
    const char* what;
    rt::Variant request;
    int32_t number;
  };
  const Case cases[] = {
      {"no rule", rt::ObjectPtr(Request(123)), suite::kErrNoBillCodeRule},
      {"step 0", rt::ObjectPtr(Request(901)), suite::kErrNoBillCodeRule},
      {"too many", rt::ObjectPtr(MultiRequest(902, 2, true)), suite::kErrNoBillCodeRule},
      {"count 0", rt::ObjectPtr(MultiRequest(1010200, 0, true)), rt::kErrInvalidProcCall},
      {"no type", rt::ObjectPtr(no_type), rt::kErrTypeMismatch},
      {"text type", rt::ObjectPtr(text_type), rt::kErrTypeMismatch},
      {"not a dictionary", "FBillType=1010200", rt::kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedBy([&] { call(c.request); }).Number(), c.number) << c.what;
  }
  EXPECT_EQ(Counter(901), 7);
  EXPECT_EQ(Counter(902), 2147483646);
  EXPECT_EQ(Counter(1010200), 0);
  EXPECT_EQ(NewBillId(902), "F2147483647");  // the last serial is still there to take
}

TEST_F(BillCodeRuleTest, RolledBackCallerGivesItsNumbersBack) {
  EXPECT_EQ(NewBillId(1010200), "BZSJ000001");
  rt::host::RunTransactional([&] {
    EXPECT_EQ(NewBillId(1010200), "BZSJ000002");
    EXPECT_EQ(NewBillId(1010200), "BZSJ000003");
    rt::host::SetAbort();
  });
  EXPECT_THROW(rt::host::RunTransactional([&] {
                 EXPECT_EQ(NewBillId(1010200), "BZSJ000002");
                 throw rt::ComError(5, "test", "the caller fails later");
               }),
               rt::ComError);
  rt::host::RunTransactional([&] {
    EXPECT_EQ(NewBillId(1010200), "BZSJ000002");
    rt::host::SetComplete();
  });
  EXPECT_EQ(Counter(1010200), 2);
}

TEST_F(BillCodeRuleTest, ManyNumbersInOneTransactionLeaveTheCounterAtTheLastNumberGiven) {
  // A close asks for a number per bill; within its transaction the counter moves in
  // blocks, and what the block holds beyond the last number given goes back at commit.
  rt::ObjectPtr rule = rt::CreateObject("R7MBillCodeRule.clsBillCodeRule");
  auto several = [&](int32_t count, bool take) {
    auto request = MultiRequest(1010200, count, true);
    request->SetValue("AutoUpdateCurNo", take);
    auto more = std::make_shared<Dictionary>();
    std::vector<rt::Variant> args = {ConnectText(), rt::ObjectPtr(request), false,
                                     rt::ObjectPtr(more)};
    CallByRef(rule, "GetNewBillID", args);
    std::vector<std::string> out;
    for (int32_t i = 1; i <= count; ++i) out.push_back(more->Value(std::to_string(i)).ToString());
    return out;
  };
  auto serial = [](int n) {
    char text[16];
    std::snprintf(text, sizeof text, "BZSJ%06d", n);
    return std::string(text);
  };
  // The counter row is written a few times per transaction, not once per number (an
  // engine that keeps every version a transaction writes would walk them all each time).
  std::atomic<int> moves{0};
  rt::data::SetTraceSink([&](const rt::data::TraceEvent& event) {
    if (event.sent.rfind("UPDATE t_BillCodeRule", 0) == 0) ++moves;
  });
  rt::host::RunTransactional([&] {
    rt::Variant request(rt::ObjectPtr(Request(1010200)));
    for (int n = 1; n <= 40; ++n) ASSERT_EQ(NewBillId(request), serial(n));
    // Looking sees past the numbers given, not past the block.
    EXPECT_EQ(several(2, false), (std::vector<std::string>{serial(41), serial(42)}));
    EXPECT_EQ(several(3, true), (std::vector<std::string>{serial(41), serial(42), serial(43)}));
    for (int n = 44; n <= 1500; ++n) ASSERT_EQ(NewBillId(request), serial(n));
    EXPECT_EQ(NewBillId(1010205), "ZDYF000001");
  });
  rt::data::SetTraceSink(nullptr);
  EXPECT_LT(moves.load(), 20);
  EXPECT_EQ(Counter(1010200), 1500);
  EXPECT_EQ(Counter(1010205), 1);
  EXPECT_EQ(NewBillId(1010200), serial(1501));

  // A counter moved by something else in the same transaction keeps its place: the
  // numbering may skip, it never gives a number twice.
  rt::host::RunTransactional([&] {
    for (int n = 1502; n <= 1510; ++n) ASSERT_EQ(NewBillId(1010200), serial(n));
    Exec("UPDATE t_BillCodeRule SET FCurNo = FCurNo + 100 WHERE FBillType = 1010200");
  });
  EXPECT_GT(Counter(1010200), 1510 + 100 - 1);
  EXPECT_GT(NewBillId(1010200), serial(1510));
}

TEST_F(BillCodeRuleTest, ConcurrentCallersNeverShareANumber) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20;
  std::mutex mutex;
  std::multiset<std::string> numbers;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::string> mine;
      try {
        for (int i = 0; i < kPerThread; i += 2) {
          if (t % 2 == 0) {
            // Plain callers: each call is a short transaction of the component's own.
            mine.push_back(NewBillId(1010200));
            mine.push_back(NewBillId(1010200));
          } else {
            // Transactional callers take two numbers inside one transaction.
            rt::host::RunTransactional([&] {
              mine.push_back(NewBillId(1010200));
              mine.push_back(NewBillId(1010200));
            });
          }
        }
      } catch (const rt::ComError& e) {
        std::lock_guard lock(mutex);
        failures.push_back(e.Description());
      }
      std::lock_guard lock(mutex);
      numbers.insert(mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size());
  EXPECT_EQ(Counter(1010200), kThreads * kPerThread);
}

}  // namespace
}  // namespace suite_test
