// Sessions and the host's transactions: sharing within one transaction, privacy of
// "#" tables, errors left to the caller's vote, waiting between transactions.
#include "runtime/host/transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/data/ado.h"
#include "runtime/data/provider.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::ProcedureCommand;
using testing_support::TempDatabase;

// COUNT(*) always yields one row, so an empty table gives 0 here rather than EOF.
int32_t Count(Connection& c, const std::string& table) {
  return c.Execute("SELECT COUNT(*) FROM " + table)->FieldValue(Variant(0)).ToLong();
}

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.Open()->Execute("CREATE TABLE t (k INT, v NVARCHAR(10))"); }
  TempDatabase db_;
};

TEST_F(TransactionTest, ConnectionsOfOneTransactionShareWritesAndCommitTogether) {
  // Within one RunTransactional call, separate Open calls are expected to share uncommitted
  // writes. The second connection sees the first one's row, and the first sees both rows after the
  // second closes.
  host::RunTransactional([&] {
    auto first = db_.Open();
    first->Execute("INSERT INTO t VALUES (1, 'a')");
    auto second = db_.Open();  // a later step of the same call
    EXPECT_EQ(Count(*second, "t"), 1);
    second->Execute("INSERT INTO t VALUES (2, 'b')");
    second->Close();
    EXPECT_EQ(Count(*first, "t"), 2);
    // SetComplete votes to commit. The count taken after the call shows that both rows were
    // committed together.
    host::SetComplete();
  });
  EXPECT_EQ(Count(*db_.Open(), "t"), 2);
}

TEST_F(TransactionTest, AnAbortVoteRollsBackEveryConnection) {
  host::RunTransactional([&] {
    db_.Open()->Execute("INSERT INTO t VALUES (1, 'a')");
    db_.Open()->Execute("INSERT INTO t VALUES (2, 'b')");
    // SetAbort rolls back both rows, even though they came from two Connection objects.
    host::SetAbort();
  });
  EXPECT_EQ(Count(*db_.Open(), "t"), 0);
  // An exception that escapes the transactional function reaches the caller and also undoes the
  // write, with no vote cast.
  EXPECT_THROW(host::RunTransactional([&] {
                 db_.Open()->Execute("INSERT INTO t VALUES (3, 'c')");
                 throw ComError(5, "test", "failure after a write");
               }),
               ComError);
  EXPECT_EQ(Count(*db_.Open(), "t"), 0);
}

TEST_F(TransactionTest, AnErrorInABatchLeavesTheTransactionToTheVote) {
  // The same batch runs under each vote on a cleared table, so its partial effect is checked both
  // ways.
  for (bool commit : {true, false}) {
    db_.Open()->Execute("DELETE FROM t");
    host::RunTransactional([&] {
      auto c = db_.Open();
      try {
        // Three CRLF-separated statements form one batch. The second fails on a missing table, and
        // the third is expected not to run, which leaves only k = 1.
        c->Execute(
            "INSERT INTO t VALUES (1, 'a')\r\nINSERT INTO no_such_table VALUES (2)\r\n"
            "INSERT INTO t VALUES (3, 'c')");
        ADD_FAILURE() << "the batch should fail";
      } catch (const ComError& e) {
        EXPECT_EQ(e.Number(), 208);
      }
      EXPECT_EQ(Count(*c, "t"), 1);  // the statement before the failure stands
      if (commit)
        host::SetComplete();
      else
        host::SetAbort();
    });
    // A commit keeps the row written before the failure (1), and an abort removes it (0). The
    // batch error by itself decides nothing.
    EXPECT_EQ(Count(*db_.Open(), "t"), commit ? 1 : 0);
  }
}

TEST_F(TransactionTest, AProcedureThatFailsInsideItsOwnTransactionRollsItBack) {
  auto c = db_.Open();
  // The procedure opens its own transaction, inserts a row and then raises an error. The test
  // expects its insert to be undone.
  c->Execute(
      "CREATE PROCEDURE p_fail AS\r\nBEGIN\r\n  BEGIN TRAN\r\n"
      "  INSERT INTO t VALUES (1, 'proc')\r\n  RAISERROR('boom', 16, 1)\r\n"
      "  COMMIT TRAN\r\nEND");
  auto cmd = ProcedureCommand(c, "p_fail");
  try {
    cmd->Execute();
    ADD_FAILURE() << "the procedure should fail";
  } catch (const ComError& e) {
    EXPECT_NE(e.Description().find("boom"), std::string::npos) << e.Description();
  }
  // A @@TRANCOUNT of 0 shows that the procedure's BEGIN TRAN is no longer open, so the next insert
  // is not caught inside it.
  EXPECT_EQ(c->Execute("SELECT @@TRANCOUNT")->FieldValue(Variant(0)).ToLong(), 0);
  // Later statements on the connection are autocommit again: they outlive it.
  c->Execute("INSERT INTO t VALUES (2, 'after')");
  c->Close();
  auto again = db_.Open();
  auto rs = again->Execute("SELECT k FROM t ORDER BY k");
  // Only k = 2 survives the reopen: the procedure's row was rolled back, and the later row was
  // committed on its own.
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 2);
}

TEST_F(TransactionTest, TemporaryTablesArePrivateAndGoWithTheirConnection) {
  host::RunTransactional([&] {
    auto owner = db_.Open();
    owner->Execute("SELECT k, v INTO #mine FROM t");
    owner->Execute("INSERT INTO #mine VALUES (1, 'x')");
    auto other = db_.Open();  // same physical session, different logical connection
    // A '#' table belongs to the logical connection that made it. Another Open in the same
    // transaction cannot see it, and may make its own table of that name.
    EXPECT_THROW(other->Execute("SELECT * FROM #mine"), ComError);
    other->Execute("CREATE TABLE #mine (z INT)");  // its own table of the same name
    EXPECT_EQ(Count(*owner, "#mine"), 1);
    // Closing the owner drops its #mine. The other connection's table of the same name is
    // unaffected and stays empty.
    owner->Close();
    EXPECT_EQ(Count(*other, "#mine"), 0);
    host::SetComplete();
  });
  // Outside a transaction the pooled physical connection comes back clean.
  auto a = db_.Open();
  a->Execute("CREATE TABLE #scratch (k INT)");
  a->Close();
  // A temporary table made and closed outside a transaction must not be visible to any of several
  // later Opens.
  for (int i = 0; i < 6; ++i) {
    auto b = db_.Open();
    auto rs = b->Execute("SELECT ISNULL(OBJECT_ID('tempdb..#scratch'), 0)");
    EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 0);
  }
}

TEST_F(TransactionTest, AnotherThreadsTransactionWaitsAndNothingIsLost) {
  std::atomic<bool> first_wrote{false};
  // The writer inserts, signals, and sleeps 150 ms before its second insert, so its transaction
  // stays open across that pause.
  std::thread writer([&] {
    host::RunTransactional([&] {
      db_.Open()->Execute("INSERT INTO t VALUES (1, 'a')");
      first_wrote = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      db_.Open()->Execute("INSERT INTO t VALUES (2, 'b')");
      host::SetComplete();
    });
  });
  while (!first_wrote) std::this_thread::yield();
  // This transaction starts after the writer's first insert. It is expected to block until the
  // writer commits, and then to see both rows, not just one.
  host::RunTransactional([&] {
    auto c = db_.Open();  // waits until the writer commits
    EXPECT_EQ(Count(*c, "t"), 2);
    c->Execute("INSERT INTO t VALUES (3, 'c')");
    host::SetComplete();
  });
  writer.join();
  // All three rows remain, so neither transaction lost the other's work.
  EXPECT_EQ(Count(*db_.Open(), "t"), 3);
}

TEST_F(TransactionTest, TraceReportsTheBatchAsSentAndAsRun) {
  std::vector<TraceEvent> events;
  // The sink records one event per Execute, whether the statement succeeds or fails. It is cleared
  // before the checks so that later statements add nothing.
  SetTraceSink([&](const TraceEvent& e) { events.push_back(e); });
  auto c = db_.Open();
  // Two statements with no separator form one batch. The trace keeps the batch text as sent and
  // lists each statement as it ran.
  c->Execute("INSERT INTO t VALUES (1, 'a') SELECT COUNT(*) FROM t WHERE v = 'A'");
  EXPECT_THROW(c->Execute("SELECT * FROM nothing_here"), ComError);
  SetTraceSink(nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sent, "INSERT INTO t VALUES (1, 'a') SELECT COUNT(*) FROM t WHERE v = 'A'");
  ASSERT_EQ(events[0].ran.size(), 2u);
  EXPECT_EQ(events[0].ran[1], "SELECT count(*) FROM t WHERE v = 'A'");
  EXPECT_TRUE(events[0].error.empty());
  EXPECT_NE(events[1].error.find("nothing_here"), std::string::npos);
}

TEST_F(TransactionTest, AnInjectedFaultFailsTheNthStatement) {
  auto c = db_.Open();
  // FailNthStatement(2) makes the second statement fail, so the first insert of the batch stands
  // and the count is 1. Passing 0 afterwards switches the fault off.
  testing::FailNthStatement(2);
  EXPECT_THROW(c->Execute("INSERT INTO t VALUES (1, 'a') INSERT INTO t VALUES (2, 'b')"), ComError);
  EXPECT_EQ(Count(*c, "t"), 1);
  testing::FailNthStatement(0);
}

}  // namespace
}  // namespace rt::data
