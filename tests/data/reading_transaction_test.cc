// Transactions of calls that only read (host::Access::kRead) on the embedded engine:
// they take no lock, so they never wait for a writer; they read what was committed;
// a write inside them is refused plainly; and the connection they used goes back to
// the pool able to write again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::TempDatabase;

int32_t Count(Connection& c) {
  return c.Execute("SELECT COUNT(*) FROM t")->FieldValue(Variant(0)).ToLong();
}

class ReadingTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open()->Execute("CREATE TABLE t (k INT)");
    db_.Open()->Execute("INSERT INTO t VALUES (1)");
  }
  TempDatabase db_;
};

TEST_F(ReadingTransactionTest, ReadsBesideAWriterWithoutWaiting) {
  // A writing call on another thread, in the middle of its work: it holds the write lock.
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread writer([&] {
    host::RunTransactional([&] {
      db_.Open()->Execute("INSERT INTO t VALUES (2)");
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int32_t seen = 0;
  EXPECT_NO_THROW(seen = host::RunTransactional(
                      [&] {
                        auto first = db_.Open();
                        auto second = db_.Open();  // a later step shares the snapshot
                        return Count(*first) * 10 + Count(*second);
                      },
                      host::Access::kRead));
  release = true;
  writer.join();
  EXPECT_EQ(seen, 11);  // what was committed when the reader began
  EXPECT_EQ(Count(*db_.Open()), 2);
}

TEST_F(ReadingTransactionTest, AWriteInsideIsRefusedAndTheConnectionWritesAgainAfter) {
  ComError refused(0, "", "");
  host::RunTransactional(
      [&] {
        auto c = db_.Open();
        Count(*c);
        try {
          c->Execute("INSERT INTO t VALUES (3)");
        } catch (const ComError& e) {
          refused = e;
        }
        return 0;
      },
      host::Access::kRead);
  EXPECT_NE(refused.Number(), 0);
  EXPECT_NE(refused.Description().find("readonly"), std::string::npos) << refused.Description();
  // The pooled connection the reader had is writable again, inside and outside calls.
  auto c = db_.Open();
  c->Execute("INSERT INTO t VALUES (4)");
  host::RunTransactional([&] { db_.Open()->Execute("INSERT INTO t VALUES (5)"); });
  EXPECT_EQ(Count(*db_.Open()), 3);
}

TEST_F(ReadingTransactionTest, AWritingCallNestedBeforeAnyReadMakesTheTransactionWrite) {
  host::RunTransactional(
      [&] {
        host::RunTransactional([&] { db_.Open()->Execute("INSERT INTO t VALUES (6)"); });
        EXPECT_EQ(Count(*db_.Open()), 2);
        return 0;
      },
      host::Access::kRead);
  EXPECT_EQ(Count(*db_.Open()), 2);
}

}  // namespace
}  // namespace rt::data
