// Numbers for new records and the server date.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <thread>

#include "runtime/com/registry.h"
#include "runtime/host/transaction.h"
#include "src/routines/pub_function.h"
#include "tests/routines/suite_database.h"

namespace r7m::pub_function {
namespace {

using testing_support::SuiteDatabase;

// Each test gets a new fixture, so SetUp inserts the t_TestCounter row holding 41 before every
// test, and every expected number below starts from 41.
class ReserveMaxNumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec("INSERT INTO ICMaxNum (FTableName, FMaxNum) VALUES ('t_TestCounter', 41)");
  }
  // Reads the stored counter for a table name; -1 stands for no row, which lets a test show that a
  // call created none.
  int32_t Counter(const std::string& table) const {
    rt::Variant v = db_.Value("SELECT FMaxNum FROM ICMaxNum WHERE FTableName = '" + table + "'");
    return v.IsEmpty() ? -1 : v.ToLong();
  }
  SuiteDatabase db_;
};

// Traced from 41: reserving 3 hands back 42 and stores 44 (42, 43 and 44 are taken); reserving 1
// then gives 45 and stores 45; reserving 2 under the upper-case name gives 46 and stores 47 in the
// same row.
TEST_F(ReserveMaxNumTest, ReservesABlockAfterTheCounter) {
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "t_TestCounter", 3), 42);
  EXPECT_EQ(Counter("t_TestCounter"), 44);
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "t_TestCounter", 1), 45);
  EXPECT_EQ(Counter("t_TestCounter"), 45);
  // Table names compare as the database compares text.
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "T_TESTCOUNTER", 2), 46);
  EXPECT_EQ(Counter("t_TestCounter"), 47);
}

// With no counter row, each call gives 1. No row is inserted, so a second call gives 1 again and
// Counter still reads -1.
TEST_F(ReserveMaxNumTest, TableWithoutCounterGivesOneAndChangesNothing) {
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "t_NoCounter", 5), 1);
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "t_NoCounter", 5), 1);
  EXPECT_EQ(Counter("t_NoCounter"), -1);
}

// Every case must give 0 and leave the counter at 41: a database file that cannot be opened, an
// unknown provider, table names that carry a quote or a second statement, an empty name and a
// negative count.
TEST_F(ReserveMaxNumTest, FailureGivesZeroAndChangesNothing) {
  struct Case {
    std::string connection;
    std::string table;
    int32_t count;
  } cases[] = {
      {"Provider=SQLite;Data Source=/nonexistent/dir/none.db", "t_TestCounter", 3},
      {"Provider=NoSuchProvider;Data Source=x", "t_TestCounter", 3},
      {db_.ConnectString(), "t_TestCounter' OR FTableName<>'", 3},
      {db_.ConnectString(), "t_TestCounter; DELETE FROM ICMaxNum", 3},
      {db_.ConnectString(), "", 3},
      {db_.ConnectString(), "t_TestCounter", -3},  // would hand numbers back
  };
  for (const auto& c : cases) {
    // The connection and table go into the failure message so a failing case can be told apart.
    EXPECT_EQ(ReserveMaxNum(c.connection, c.table, c.count), 0) << c.connection << " " << c.table;
  }
  // A refused call must not have moved the counter, even partly.
  EXPECT_EQ(Counter("t_TestCounter"), 41);
  // Only the fixture's row may hold a nonzero counter, so no case may have changed or added any
  // other row.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM ICMaxNum WHERE FMaxNum <> 0").ToLong(), 1);
}

// Four threads each make 25 calls of 3, so 100 blocks of 3 numbers must come back with no overlap
// and no gap.
TEST_F(ReserveMaxNumTest, ConcurrentCallersGetDisjointBlocks) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 25;
  constexpr int32_t kCount = 3;
  // Sized before any thread starts so the outer vector never reallocates, and each thread pushes
  // only into its own inner vector.
  std::vector<std::vector<int32_t>> firsts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value so each thread keeps its own index while the loop moves on.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        firsts[t].push_back(ReserveMaxNum(db_.ConnectString(), "t_TestCounter", kCount));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<int32_t> all;
  for (const auto& f : firsts) all.insert(all.end(), f.begin(), f.end());
  std::sort(all.begin(), all.end());
  // Stops the test before the indexed loop if any result is missing.
  ASSERT_EQ(all.size(), size_t{kThreads * kCalls});
  // Every call succeeded, and the blocks tile the range after the old counter.
  for (size_t i = 0; i < all.size(); ++i) {
    // Sorted, the firsts must read 42, 45, 48 and so on up to 42 + 99 * 3 = 339.
    EXPECT_EQ(all[i], 42 + static_cast<int32_t>(i) * kCount) << i;
  }
  // 41 + 4 * 25 * 3 = 341, the last number of the last block.
  EXPECT_EQ(Counter("t_TestCounter"), 41 + kThreads * kCalls * kCount);
}

// The call still returns its first number, 42, but SetAbort rolls the counter back to 41 with the
// rest of the aborted work.
TEST_F(ReserveMaxNumTest, JoinsTheCallersTransaction) {
  // Numbers reserved in a call that aborts go back with the rest of its work.
  int32_t first = rt::host::RunTransactional([&] {
    int32_t reserved = ReserveMaxNum(db_.ConnectString(), "t_TestCounter", 3);
    rt::host::SetAbort();
    return reserved;
  });
  EXPECT_EQ(first, 42);
  EXPECT_EQ(Counter("t_TestCounter"), 41);
}

TEST_F(ReserveMaxNumTest, StatementsAreSentAsWritten) {
  // Constructed before the call so that it records the statements the call sends.
  testing_support::SqlTrace sent;
  EXPECT_EQ(ReserveMaxNum(db_.ConnectString(), "t_TestCounter", 3), 42);
  // The update's limit 2147483644 is 2147483647 - 3, so the stored counter cannot be moved past
  // the Long maximum, and the counter is read back only after the update.
  EXPECT_EQ(sent.StartingWith({"Update ICMaxNum", "select FMaxNum"}),
            (std::vector<std::string>{
                "Update ICMaxNum set FMaxNum =FMaxNum+3 Where FTableName='t_TestCounter' and "
                "FMaxNum<=2147483644",
                "select FMaxNum from ICMaxNum where FTableName='t_TestCounter'"}));
}

// A block past the Long range is refused by the update itself: inside a caller's
// transaction that goes on to commit, nothing of the refused call may stay.
TEST_F(ReserveMaxNumTest, ABlockPastTheLongRangeChangesNothingInTheCallersTransaction) {
  // Worked cases: 2147483644 + 3 = 2147483647 fits, giving first 2147483645; 2147483645 + 3 passes
  // the maximum and is refused; a count of 0 at 2147483646 gives 2147483647 and leaves the counter
  // as it was; at 2147483647 the first number would be counter + 1, past the range, so it is
  // refused.
  struct Case {
    int32_t counter, count, first;  // first: 0 when refused
  } cases[] = {{2147483644, 3, 2147483645},
               {2147483645, 3, 0},
               {2147483647, 1, 0},
               {2147483646, 0, 2147483647},
               {2147483647, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.counter) + " + " + std::to_string(c.count));
    // The counter is reset for each case because an earlier case may have moved it.
    db_.Exec("UPDATE ICMaxNum SET FMaxNum = " + std::to_string(c.counter) +
            " WHERE FTableName = 't_TestCounter'");
    int32_t first = rt::host::RunTransactional([&] {
      int32_t reserved = ReserveMaxNum(db_.ConnectString(), "t_TestCounter", c.count);
      // SetComplete commits the caller's transaction, so any change the refused call had made
      // would stay.
      rt::host::SetComplete();
      return reserved;
    });
    EXPECT_EQ(first, c.first);
    // A refused call must leave the counter where this case set it; an accepted one moves it by
    // exactly the count.
    EXPECT_EQ(Counter("t_TestCounter"), c.first == 0 ? c.counter : c.counter + c.count);
  }
}

// A stand-in for the bill-code-rule component: records the call and answers with
// one number, or with numbers in the result dictionary when several are asked for.
struct BillCodeCall {
  // The four arguments the stub last received, kept so the tests can check how the call was made.
  std::string connect;
  std::shared_ptr<rt::lumo::Dictionary> request;
  // The third argument as it arrived, read before the stub writes true back into it.
  bool flag = false;
  int32_t arg_count = 0;
};

// The registry factory makes a new instance for each creation, so the recorded call and the fail
// switch are static; SetUp resets both before every test.
class StubBillCodeRule : public rt::Object {
 public:
  static inline BillCodeCall last;
  static inline bool fail = false;

  std::string ClassName() const override { return "clsBillCodeRule"; }
  // Checks the method name, records the connect text, the request dictionary and the flag before
  // failing, so a failing test can still inspect them.
  rt::Variant Invoke(std::string_view name, rt::CallKind, std::span<rt::Variant> args) override {
    EXPECT_TRUE(rt::SameText(name, "GetNewBillID"));
    last.arg_count = static_cast<int32_t>(args.size());
    last.connect = args[0].ToString();
    last.request = std::dynamic_pointer_cast<rt::lumo::Dictionary>(args[1].ToObject());
    last.flag = args[2].ToBool();
    if (fail) throw rt::ComError(1001, "BillCodeRule", "no rule for the bill type");
    args[2] = rt::Variant(true);  // handed back by reference
    // When several numbers are asked for, the fourth argument is a result dictionary that is
    // filled with keys "1", "2" and so on up to BillNumber.
    if (last.request->Value("MoreBillID").ToBool()) {
      auto numbers = std::dynamic_pointer_cast<rt::lumo::Dictionary>(args[3].ToObject());
      int32_t count = last.request->Value("BillNumber").ToLong();
      for (int32_t i = 1; i <= count; ++i) {
        numbers->SetValue(std::to_string(i), rt::Variant("SD00000" + std::to_string(i)));
      }
    }
    // The padding around the single number lets the tests show that the routine trims it.
    return rt::Variant(" SD000001 ");
  }
};

class GetBillNumberTest : public ::testing::Test {
 protected:
  // Clears the stub's static state and registers it under the component's name, so GetBillNumber
  // gets the stub; TearDown removes the override.
  void SetUp() override {
    StubBillCodeRule::last = {};
    StubBillCodeRule::fail = false;
    rt::Registry::Instance().Override("R7MBillCodeRule.clsBillCodeRule",
                                      [] { return std::make_shared<StubBillCodeRule>(); });
  }
  void TearDown() override {
    rt::Registry::Instance().RemoveOverride("R7MBillCodeRule.clsBillCodeRule");
  }
};

// The local date as a date serial with no time of day, for comparing against dates the routines
// report.
double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// One number comes back trimmed, and the flag written by the component reaches the caller.
TEST_F(GetBillNumberTest, OneNumberIsTheComponentsResultTrimmed) {
  bool flag = false;
  EXPECT_EQ(GetBillNumber("ConnectString={x}", 1010200, false, 1, &flag), "SD000001");
  EXPECT_TRUE(flag);  // written back by the component
  const auto& call = StubBillCodeRule::last;
  EXPECT_EQ(call.arg_count, 4);
  EXPECT_EQ(call.connect, "ConnectString={x}");
  EXPECT_FALSE(call.flag);
  ASSERT_TRUE(call.request);
  ASSERT_EQ(call.request->Count(), 5);
  // The request must hold exactly these five keys in this order; Name is 1-based, hence i + 1.
  const char* keys[] = {"FDate", "FBillType", "BillNumber", "AutoUpdateCurNo", "MoreBillID"};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(call.request->Name(i + 1), keys[i]);
  rt::Variant date = call.request->Value("FDate");
  EXPECT_EQ(date.Type(), rt::VarType::kDate);
  EXPECT_NEAR(date.ToDateSerial(), Today(), 1.0);  // a call across midnight may see either day
  // Equal to its own truncation, so FDate carries no time of day.
  EXPECT_EQ(date.ToDateSerial(), static_cast<double>(static_cast<int64_t>(date.ToDateSerial())));
  EXPECT_EQ(call.request->Value("FBillType").Type(), rt::VarType::kLong);
  EXPECT_EQ(call.request->Value("FBillType").ToLong(), 1010200);
  EXPECT_EQ(call.request->Value("BillNumber").ToLong(), 1);
  EXPECT_EQ(call.request->Value("AutoUpdateCurNo").Type(), rt::VarType::kBoolean);
  EXPECT_TRUE(call.request->Value("AutoUpdateCurNo").ToBool());
  EXPECT_FALSE(call.request->Value("MoreBillID").ToBool());
}

// With MoreBillID set, each number is followed by a tab, the last one included, and the caller's
// true flag reaches the component.
TEST_F(GetBillNumberTest, SeveralNumbersEachEndWithATab) {
  bool flag = true;
  EXPECT_EQ(GetBillNumber("dsn", 1010200, true, 3, &flag), "SD000001\tSD000002\tSD000003\t");
  EXPECT_TRUE(StubBillCodeRule::last.flag);
  EXPECT_TRUE(StubBillCodeRule::last.request->Value("MoreBillID").ToBool());
  EXPECT_EQ(StubBillCodeRule::last.request->Value("BillNumber").ToLong(), 3);
}

// The caller's dictionary is copied before FBillType and BillNumber are written, so the component
// sees FBranch and the new BillNumber of 2, while the caller's own entries stay at two with
// BillNumber 9.
TEST_F(GetBillNumberTest, CallersDictionaryIsSentAsACopy) {
  auto mine = std::make_shared<rt::lumo::Dictionary>();
  mine->SetValue("FBranch", rt::Variant("B1"));
  mine->SetValue("BillNumber", rt::Variant(int32_t{9}));
  bool flag = false;
  GetBillNumber("dsn", 7, false, 2, &flag, mine);
  const auto& sent = StubBillCodeRule::last.request;
  EXPECT_EQ(sent->Value("FBranch").ToString(), "B1");
  EXPECT_EQ(sent->Value("BillNumber").ToLong(), 2);
  EXPECT_EQ(sent->Value("FBillType").ToLong(), 7);
  EXPECT_EQ(mine->Count(), 2);
  EXPECT_EQ(mine->Value("BillNumber").ToLong(), 9);
}

// A failure raised by the component and a failure to create it both give empty text rather than
// raising.
TEST_F(GetBillNumberTest, FailureGivesEmptyTextWithoutRaising) {
  StubBillCodeRule::fail = true;
  bool flag = false;
  EXPECT_EQ(GetBillNumber("dsn", 1010200, false, 1, &flag), "");
  rt::Registry::Instance().RemoveOverride("R7MBillCodeRule.clsBillCodeRule");
  // Replaces the stub with a factory that fails to create the object.
  rt::Registry::Instance().Override("R7MBillCodeRule.clsBillCodeRule", []() -> rt::ObjectPtr {
    throw rt::ComError(rt::kErrCannotCreate, "", "ActiveX component can't create object");
  });
  EXPECT_EQ(GetBillNumber("dsn", 1010200, true, 3, &flag), "");
}

// The server date comes as yyyy-mm-dd within a day of the local date; a closed connection, one
// never opened and a null pointer each give empty text.
TEST(GetServerDateTest, GivesTheServersDateOrEmptyText) {
  SuiteDatabase db;
  auto connection = db.Open();
  std::string date = GetServerDate(connection);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << date;
  auto parsed = rt::ParseDate(date);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_NEAR(*parsed, Today(), 1.0);
  connection->Close();
  EXPECT_EQ(GetServerDate(connection), "");
  EXPECT_EQ(GetServerDate(rt::data::Connection::Create()), "");  // never opened
  EXPECT_EQ(GetServerDate(nullptr), "");
}

}  // namespace
}  // namespace r7m::pub_function
