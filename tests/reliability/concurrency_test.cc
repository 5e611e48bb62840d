// Several callers on one account set at once, each through instances of its own:
// threads of one process and separate processes (the stdcost program). Nothing is
// lost, numbers are never given twice, the profile stays consistent, and a caller
// that cannot get the database in time gets a clear error instead of hanging.
//
// The embedded engine lets one writer at a time hold an account set: a public call
// takes the write lock when it opens its first connection and keeps it until its
// transaction ends, so concurrent calls run one after the other. Two ClosePeriod
// calls at once therefore close two successive periods, exactly as two calls one
// after the other would.
//
// PostgreSQL gives the same order with a transaction-level advisory lock that every
// host transaction takes when it first reaches the database (see the ODBC link pool).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "runtime/data/connection_string.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/host/transaction.h"
#include "src/period/c_periodic.h"
#include "src/routines/pub_function.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/get_period_range.h"
#include "tests/reliability/reliability_support.h"

namespace r7m::reliability {
namespace {

using rt::Variant;

constexpr int kThreads = 4;

// Runs `body(i)` on kThreads threads at once, started together; returns the error
// texts of the bodies that raised.
std::vector<std::string> OnThreads(int threads, const std::function<void(int)>& body) {
  std::vector<std::string> errors(static_cast<size_t>(threads));
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      try {
        body(i);
      } catch (const rt::ComError& e) {
        errors[static_cast<size_t>(i)] = std::to_string(e.Number()) + " " + e.Description();
      } catch (const std::exception& e) {
        errors[static_cast<size_t>(i)] = e.what();
      }
    });
  }
  for (auto& t : pool) t.join();
  std::vector<std::string> raised;
  for (auto& e : errors)
    if (!e.empty()) raised.push_back(e);
  return raised;
}

std::string CurrentPeriod(const SampleDb& db) {
  auto value = [&](const char* key) {
    return db
        .Value(std::string("SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND "
                           "FKey = '") +
               key + "'")
        .ToString();
  };
  return value("CurrentYear") + "." + value("CurrentPeriod");
}

TEST(ConcurrencyTest, ReservedNumbersAreUniqueAcrossThreads) {
  SampleDb db;
  const int32_t start =
      db.Value("SELECT FMaxNum FROM ICMaxNum WHERE FTableName = 'ICStockBill'").ToLong();
  constexpr int kCalls = 15;
  constexpr int32_t kCount = 3;
  std::vector<std::vector<int32_t>> firsts(kThreads);
  auto errors = OnThreads(kThreads, [&](int t) {
    for (int k = 0; k < kCalls; ++k)
      firsts[static_cast<size_t>(t)].push_back(
          pub_function::ReserveMaxNum(db.ConnectString(), "ICStockBill", kCount));
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::set<int32_t> numbers;
  for (const auto& list : firsts) {
    for (int32_t first : list) {
      ASSERT_GT(first, start) << "a reservation failed or handed out old numbers";
      for (int32_t n = first; n < first + kCount; ++n)
        EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " given twice";
    }
  }
  EXPECT_EQ(db.Value("SELECT FMaxNum FROM ICMaxNum WHERE FTableName = 'ICStockBill'").ToLong(),
            start + kThreads * kCalls * kCount);
}

TEST(ConcurrencyTest, BillNumbersAreUniqueAcrossThreads) {
  SampleDb db;
  constexpr int kCalls = 10;
  std::vector<std::vector<std::string>> got(kThreads);
  auto errors = OnThreads(kThreads, [&](int t) {
    for (int k = 0; k < kCalls; ++k) {
      bool taken = true;
      got[static_cast<size_t>(t)].push_back(
          pub_function::GetBillNumber(db.Dsn(), 1010200, false, 1, &taken, nullptr));
    }
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::set<std::string> numbers;
  for (const auto& list : got) {
    for (const std::string& number : list) {
      EXPECT_FALSE(number.empty()) << "a bill number request failed";
      EXPECT_TRUE(numbers.insert(number).second) << number << " given twice";
    }
  }
}

TEST(ConcurrencyTest, RequisitionsMadeAtOnceAreAllWholeAndApart) {
  SampleDb db;
  auto twin = db.Clone();
  auto para = [](int32_t id) {
    return Para({{"CostTypeID", Variant(int32_t{2})},
                 {"CurYear", Variant(int32_t{2011})},
                 {"CurPeriod", Variant(int32_t{9})},
                 {"InterID", Variant(id)},
                 {"ClassTypeID", Variant(int32_t{1010203})},
                 {"BillNo", Variant("ER-" + std::to_string(id))},
                 {"DatBegin", Variant("2011-09-01")},
                 {"DatEnd", Variant("2011-09-30")}});
  };
  auto errors = OnThreads(kThreads, [&](int t) {
    CMStdCostPublic service;
    if (!service.MakeStdCostEffectRequest(db.Dsn(), para(9001 + t)))
      throw std::runtime_error("returned False");
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  for (int t = 0; t < kThreads; ++t)
    ASSERT_TRUE(CMStdCostPublic().MakeStdCostEffectRequest(twin->Dsn(), para(9001 + t)));
  const std::string got = db.Dump();
  const std::string want = twin->Dump();
  EXPECT_TRUE(SameContent(got, want));
}

TEST(ConcurrencyTest, TwoClosePeriodCallsAtOnceCloseTwoSuccessivePeriods) {
  SampleDb db;
  auto twin = db.Clone();
  auto errors = OnThreads(2, [&](int) { CPeriodic().ClosePeriod(db.Dsn()); });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(CurrentPeriod(db), "2011.11");
  ASSERT_TRUE(CPeriodic().ClosePeriod(twin->Dsn()));
  ASSERT_TRUE(CPeriodic().ClosePeriod(twin->Dsn()));
  const std::string got = db.Dump();
  const std::string want = twin->Dump();
  EXPECT_TRUE(SameContent(got, want));
}

TEST(ConcurrencyTest, ClosePeriodBesideSetCurrentPeriodKeepsTheProfileConsistent) {
  // Whichever runs first, the profile ends naming a period that one of the two
  // calls set, and the two entries belong together.
  SampleDb db;
  auto errors = OnThreads(2, [&](int t) {
    if (t == 0) CPeriodic().ClosePeriod(db.Dsn());
    if (t == 1) CPeriodic().SetCurrentPeriod(db.Dsn(), 2011, 8, true);
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  const std::string period = CurrentPeriod(db);
  EXPECT_TRUE(period == "2011.8" || period == "2011.9") << period;
}

TEST(ConcurrencyTest, ProcessesClosingAtOnceCloseSuccessivePeriods) {
  constexpr int kProcesses = 3;
  SampleDb db;
  auto twin = db.Clone();
  std::vector<ProgramOutcome> outcomes(kProcesses);
  std::vector<std::thread> runners;
  for (int i = 0; i < kProcesses; ++i) {
    runners.emplace_back([&, i] {
      outcomes[static_cast<size_t>(i)] =
          RunProgram({"--db", db.Path(), "--json", "call", "R7MStdCostPublic.CPeriodic",
                      "ClosePeriod", "@dsn"});
    });
  }
  for (auto& r : runners) r.join();
  for (const auto& o : outcomes) EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_EQ(CurrentPeriod(db), "2011.12");
  for (int i = 0; i < kProcesses; ++i) ASSERT_TRUE(CPeriodic().ClosePeriod(twin->Dsn()));
  const std::string got = db.Dump();
  const std::string want = twin->Dump();
  EXPECT_TRUE(SameContent(got, want));
}

TEST(ConcurrencyTest, BillNumbersAreUniqueAcrossProcesses) {
  constexpr int kProcesses = 4;
  SampleDb db;
  std::vector<ProgramOutcome> outcomes(kProcesses);
  std::vector<std::thread> runners;
  for (int i = 0; i < kProcesses; ++i) {
    runners.emplace_back([&, i] {
      outcomes[static_cast<size_t>(i)] =
          RunProgram({"--db", db.Path(), "--json", "call", "R7MBillCodeRule.clsBillCodeRule",
                      "GetNewBillID", "@dsn",
                      "{\"FBillType\": 1010200, \"MoreBillID\": true, \"BillNumber\": 5, "
                      "\"AutoUpdateCurNo\": true}",
                      "true", "{}"});
    });
  }
  for (auto& r : runners) r.join();
  std::set<std::string> numbers;
  for (const auto& o : outcomes) {
    ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
    // The numbers come back in the last by-reference argument: {"1": "...", ...}.
    size_t more = o.out.rfind('{');
    ASSERT_NE(more, std::string::npos) << o.out;
    for (size_t at = o.out.find(": \"", more); at != std::string::npos;
         at = o.out.find(": \"", at + 1)) {
      std::string number = o.out.substr(at + 3, o.out.find('"', at + 3) - at - 3);
      EXPECT_TRUE(numbers.insert(number).second) << number << " given twice\n" << o.out;
    }
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kProcesses * 5));
}

// A caller that finds the account set locked past the engine's wait gets a clear
// error and leaves nothing behind; it does not hang.
TEST(ConcurrencyTest, ALockHeldTooLongEndsInAClearError) {
  SampleDb db;
  const std::string before = db.Dump();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  rt::ComError e = RaisedBy([&] { CPeriodic().ClosePeriod(db.Dsn()); });
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Description().find("locked"), std::string::npos) << e.Description();
  EXPECT_EQ(e.Source().rfind("R7MStdCostPublic.CPeriodic.ClosePeriod", 0), 0u) << e.Source();
  EXPECT_TRUE(SameContent(db.Dump(), before));
  // Once the lock is gone the same call goes through.
  EXPECT_TRUE(CPeriodic().ClosePeriod(db.Dsn()));
}

// The same on PostgreSQL, where at READ COMMITTED both calls could otherwise read the
// same current period and both close it.
TEST(PostgresConcurrencyTest, TwoClosePeriodCallsAtOnceCloseTwoSuccessivePeriods) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  SampleDb db(Engine::kPostgres);
  SampleDb twin(Engine::kPostgres);
  auto errors = OnThreads(2, [&](int) {
    if (!CPeriodic().ClosePeriod(db.Dsn())) throw std::runtime_error("returned False");
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(CurrentPeriod(db), "2011.11");
  ASSERT_TRUE(CPeriodic().ClosePeriod(twin.Dsn()));
  ASSERT_TRUE(CPeriodic().ClosePeriod(twin.Dsn()));
  EXPECT_TRUE(SameContent(db.Dump(), twin.Dump()));
}

TEST(PostgresConcurrencyTest, ProcessesClosingAtOnceCloseSuccessivePeriods) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  constexpr int kProcesses = 2;
  SampleDb db(Engine::kPostgres);
  SampleDb twin(Engine::kPostgres);
  std::vector<ProgramOutcome> outcomes(kProcesses);
  std::vector<std::thread> runners;
  for (int i = 0; i < kProcesses; ++i) {
    runners.emplace_back([&, i] {
      outcomes[static_cast<size_t>(i)] =
          RunProgram({"--dsn", db.Dsn(), "--json", "call", "R7MStdCostPublic.CPeriodic",
                      "ClosePeriod", "@dsn"});
    });
  }
  for (auto& r : runners) r.join();
  for (const auto& o : outcomes) EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_EQ(CurrentPeriod(db), "2011.11");
  for (int i = 0; i < kProcesses; ++i) ASSERT_TRUE(CPeriodic().ClosePeriod(twin.Dsn()));
  EXPECT_TRUE(SameContent(db.Dump(), twin.Dump()));
}

// Another host transaction keeps the database past the wait: the call fails with a
// clear error under its own tag, leaves nothing, and goes through once it is free.
TEST(PostgresConcurrencyTest, ALockHeldTooLongEndsInAClearError) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  SampleDb db(Engine::kPostgres);
  const std::string before = db.Dump();
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    rt::host::RunTransactional([&] {
      db.Value("SELECT COUNT(*) FROM t_SystemProfile");
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return 0;
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::milliseconds(500));
  rt::ComError e = RaisedBy([&] { CPeriodic().ClosePeriod(db.Dsn()); });
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::seconds(30));
  release = true;
  holder.join();
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Description().find("database is locked"), std::string::npos) << e.Description();
  EXPECT_EQ(e.Source().rfind("R7MStdCostPublic.CPeriodic.ClosePeriod", 0), 0u) << e.Source();
  EXPECT_TRUE(SameContent(db.Dump(), before));
  EXPECT_TRUE(CPeriodic().ClosePeriod(db.Dsn()));
  EXPECT_EQ(CurrentPeriod(db), "2011.10");
}

// The profile value of the current period as the public member reads it.
std::string ProfileCurrentPeriod(const SampleDb& db) {
  return CMStdCostPublic().GetSystemProfile(db.Dsn(), "StdCost", "CurrentPeriod").ToString();
}

constexpr char kChange[] =
    "UPDATE t_SystemProfile SET FValue = '12' WHERE FCategory = 'StdCost' AND FKey = "
    "'CurrentPeriod'";

// A writer in the middle of its work, as a closing period is: a host transaction on
// another thread that holds the account set's write lock (SQLite: BEGIN IMMEDIATE;
// PostgreSQL: the transaction lock) and has changed the current period without
// committing.
class WriterAtWork {
 public:
  explicit WriterAtWork(const SampleDb& db) {
    thread_ = std::thread([&db, this] {
      rt::host::RunTransactional([&] {
        db.Exec(kChange);
        holding_ = true;
        while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rt::host::SetAbort();
        return 0;
      });
    });
    while (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~WriterAtWork() {
    release_ = true;
    thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> holding_{false};
  std::atomic<bool> release_{false};
};

// Members that only read answer beside a writer at once, with what was committed,
// instead of waiting for the writer's lock (and failing once the wait runs out).
void ReadersDoNotWaitForAWriter(Engine engine) {
  SampleDb db(engine);
  const std::string period = ProfileCurrentPeriod(db);
  const bool closing = CPeriodic().CheckIsEoPCostVarClosing(db.Dsn());
  // A wait, were there one, would fail the readers below instead of taking 30 s.
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::milliseconds(500));
  {
    WriterAtWork writer(db);
    EXPECT_EQ(ProfileCurrentPeriod(db), period);
    EXPECT_EQ(CPeriodic().CheckIsEoPCostVarClosing(db.Dsn()), closing);
    double start = 0, end = 0;
    EXPECT_TRUE(pub_function::GetPeriodRange(db.Dsn(), 2011, 9, start, end));
    EXPECT_LT(start, end);
  }
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::seconds(30));
  // Writers are still one at a time: the close waited for nothing and moved on.
  EXPECT_TRUE(CPeriodic().ClosePeriod(db.Dsn()));
  EXPECT_EQ(CurrentPeriod(db), "2011.10");
}

TEST(ConcurrencyTest, ReadingMembersDoNotWaitForAWriter) {
  ReadersDoNotWaitForAWriter(Engine::kSqlite);
}

TEST(PostgresConcurrencyTest, ReadingMembersDoNotWaitForAWriter) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  ReadersDoNotWaitForAWriter(Engine::kPostgres);
}

// A row that a session outside the host keeps locked (another client) bounds the
// close's wait as the transaction lock does: the same busy error, nothing changed, and
// the call goes through once the row is free.
TEST(PostgresConcurrencyTest, ARowLockedByAnotherClientEndsInTheBusyError) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  SampleDb db(Engine::kPostgres);
  const std::string before = db.Dump();
  auto target = rt::data::odbc::MapConnectionString(
      rt::data::ConnectionString::Parse(db.ConnectString()), "", "", {});
  auto client = rt::data::odbc::PhysicalConnection::Connect(target.odbc_text, target.secrets);
  client->SetAutocommit(false);
  client->Execute(
      "SELECT 1 FROM t_systemprofile WHERE fcategory = 'StdCost' AND fkey = 'CurrentPeriod' FOR "
      "UPDATE",
      {}, false);
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::milliseconds(500));
  rt::ComError e = RaisedBy([&] { CPeriodic().ClosePeriod(db.Dsn()); });
  rt::data::odbc::testing::SetTransactionLockWait(std::chrono::seconds(30));
  client->EndTransaction(false);
  client.reset();
  EXPECT_EQ(e.Number(), 5);
  EXPECT_EQ(e.Description().rfind("database is locked", 0), 0u) << e.Description();
  EXPECT_EQ(e.Source().rfind("R7MStdCostPublic.CPeriodic.ClosePeriod", 0), 0u) << e.Source();
  EXPECT_TRUE(SameContent(db.Dump(), before));
  EXPECT_TRUE(CPeriodic().ClosePeriod(db.Dsn()));
  EXPECT_EQ(CurrentPeriod(db), "2011.10");
}

}  // namespace
}  // namespace r7m::reliability
