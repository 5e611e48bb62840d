// The host's per-call transactions: votes, nesting, abort-then-return, components
// created through the object context, commit failures.
#include "runtime/host/transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com/registry.h"

namespace rt::host {
namespace {

// Records what the transaction did with it.
class RecordingResource : public TransactionResource {
 public:
  // log is borrowed, not owned; the fixture's vector must outlive every resource enlisted in a
  // test.
  RecordingResource(std::vector<std::string>* log, std::string name, bool fail_commit = false)
      : log_(log), name_(std::move(name)), fail_commit_(fail_commit) {}
  // Logs the failure before throwing, so the log shows this resource's commit attempt and then its
  // rollback.
  void Commit() override {
    if (fail_commit_) {
      log_->push_back(name_ + " commit failed");
      throw ComError(-2147467259, "Recorder", "commit failed");
    }
    log_->push_back(name_ + " commit");
  }
  // Rollback is noexcept and only logs.
  void Rollback() noexcept override { log_->push_back(name_ + " rollback"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool fail_commit_;
};

// ASSERT_NE returns from this helper only, not from the test, if no transaction is current.
void EnlistRecorder(std::vector<std::string>* log, const std::string& name,
                    bool fail_commit = false) {
  ASSERT_NE(CurrentTransaction(), nullptr);
  CurrentTransaction()->Enlist(name, std::make_shared<RecordingResource>(log, name, fail_commit));
}

class TransactionTest : public ::testing::Test {
 protected:
  // After RunTransactional returns or throws, no transaction may remain current on the thread.
  void TearDown() override { EXPECT_EQ(CurrentTransaction(), nullptr); }
  std::vector<std::string> log_;
};

// votes are applied in order within one call; outcome is the single log entry expected afterwards.
struct VoteCase {
  const char* label;
  std::vector<Vote> votes;
  const char* outcome;
};

TEST_F(TransactionTest, TheLastVoteDecides) {
  const VoteCase cases[] = {
      {"no vote commits", {}, "db commit"},
      {"complete", {Vote::kComplete}, "db commit"},
      {"abort", {Vote::kAbort}, "db rollback"},
      {"abort then complete", {Vote::kAbort, Vote::kComplete}, "db commit"},
      {"complete then abort", {Vote::kComplete, Vote::kAbort}, "db rollback"},
  };
  for (const VoteCase& c : cases) {
    log_.clear();
    RunTransactional([&] {
      EnlistRecorder(&log_, "db");
      // Each SetAbort or SetComplete replaces the previous vote, and a call with no vote commits.
      for (Vote v : c.votes) v == Vote::kAbort ? SetAbort() : SetComplete();
    });
    EXPECT_EQ(log_, std::vector<std::string>{c.outcome}) << c.label;
  }
}

TEST_F(TransactionTest, NestedCallsJoinAndOnlyTheOutermostEnds) {
  Transaction* outer = nullptr;
  RunTransactional([&] {
    outer = CurrentTransaction();
    EnlistRecorder(&log_, "outer");
    SetAbort();
    // The nested call joins the outer transaction and returns its lambda's value without ending
    // anything. Its last vote, complete, overrides the outer abort because both share one vote.
    int inner_result = RunTransactional([&] {
      EXPECT_EQ(CurrentTransaction(), outer);
      EnlistRecorder(&log_, "inner");
      SetAbort();
      SetComplete();  // the step's own last vote
      return 7;
    });
    EXPECT_EQ(inner_result, 7);
    EXPECT_TRUE(log_.empty()) << "a nested call must not end the transaction";
    EXPECT_EQ(CurrentTransaction()->LastVote(), Vote::kComplete);
    SetComplete();
  });
  // Commits follow enlistment order: outer, then inner.
  EXPECT_EQ(log_, (std::vector<std::string>{"outer commit", "inner commit"}));
}

TEST_F(TransactionTest, AbortThenReturnRollsBackButReturns) {
  std::string message = RunTransactional([&]() -> std::string {
    // Aborting before enlisting still rolls the work back, since only the vote at the end counts,
    // and the lambda's return value still reaches the caller.
    SetAbort();
    EnlistRecorder(&log_, "db");
    return "refused";
  });
  EXPECT_EQ(message, "refused");
  EXPECT_EQ(log_, std::vector<std::string>{"db rollback"});
}

TEST_F(TransactionTest, AnErrorLeavingTheOutermostCallRollsBack) {
  // An exception leaving the outermost call rolls back despite SetComplete and still reaches the
  // caller.
  EXPECT_THROW(RunTransactional([&] {
                 EnlistRecorder(&log_, "db");
                 SetComplete();
                 throw ComError(5, "Step", "failed");
               }),
               ComError);
  EXPECT_EQ(log_, std::vector<std::string>{"db rollback"});
}

// Commits run in enlistment order. When "second" fails, "first" has already committed and is not
// rolled back; "second" and "third" roll back, and the error reaches the caller.
TEST_F(TransactionTest, AFailedCommitRollsBackTheRestAndRaises) {
  try {
    RunTransactional([&] {
      EnlistRecorder(&log_, "first");
      EnlistRecorder(&log_, "second", /*fail_commit=*/true);
      EnlistRecorder(&log_, "third");
    });
    FAIL() << "the commit failure must reach the caller";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "commit failed");
  }
  EXPECT_EQ(log_, (std::vector<std::string>{"first commit", "second commit failed",
                                            "second rollback", "third rollback"}));
}

// Finishes work before the commits and records it; may fail there.
class PreparingResource : public RecordingResource {
 public:
  // Keeps its own log pointer and name because the base class's members are private.
  PreparingResource(std::vector<std::string>* log, std::string name, bool fail_prepare)
      : RecordingResource(log, name), log_(log), name_(std::move(name)),
        fail_prepare_(fail_prepare) {}
  // Logs before throwing, so a failed preparation still shows in the log.
  void Prepare() override {
    log_->push_back(name_ + (fail_prepare_ ? " prepare failed" : " prepare"));
    if (fail_prepare_) throw ComError(-2147467259, "Preparer", "prepare failed");
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool fail_prepare_;
};

// counter prepares before db commits although db was enlisted first. When counter's preparation
// fails, the log expects counter rollback, then db rollback, and no commit at all.
TEST_F(TransactionTest, EveryResourcePreparesBeforeAnyCommitsAndAFailedPreparationRollsAllBack) {
  RunTransactional([&] {
    EnlistRecorder(&log_, "db");
    CurrentTransaction()->Enlist("counter",
                                 std::make_shared<PreparingResource>(&log_, "counter", false));
  });
  EXPECT_EQ(log_, (std::vector<std::string>{"counter prepare", "db commit", "counter commit"}));

  log_.clear();
  try {
    RunTransactional([&] {
      EnlistRecorder(&log_, "db");
      CurrentTransaction()->Enlist("counter",
                                   std::make_shared<PreparingResource>(&log_, "counter", true));
    });
    FAIL() << "the failed preparation must reach the caller";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "prepare failed");
  }
  EXPECT_EQ(log_, (std::vector<std::string>{"counter prepare failed", "counter rollback",
                                            "db rollback"}));
}

// A component that requires a transaction: its call enlists work and votes.
class Worker : public Object {
 public:
  explicit Worker(std::vector<std::string>* log) : log_(log) {}
  std::string ClassName() const override { return "Worker"; }
  // Runs its work through RunTransactional, so a call made inside a caller's transaction joins it.
  // "Fail" votes abort, and any other name votes complete.
  Variant Invoke(std::string_view name, CallKind, std::span<Variant>) override {
    return RunTransactional([&] {
      seen = CurrentTransaction();
      CurrentTransaction()->Enlist("worker", std::make_shared<RecordingResource>(log_, "worker"));
      if (name == "Fail")
        SetAbort();
      else
        SetComplete();
      return Variant(true);
    });
  }
  // Holds the transaction that the last Invoke ran under, for comparison with the caller's.
  static inline Transaction* seen = nullptr;

 private:
  std::vector<std::string>* log_;
};

TEST_F(TransactionTest, ComponentsCreatedThroughTheContextShareTheTransaction) {
  // The factory captures this so every Worker logs into the fixture's log_.
  Registry::Instance().Override("Test.Worker", [this] { return std::make_shared<Worker>(&log_); });
  RunTransactional([&] {
    EnlistRecorder(&log_, "caller");
    ObjectPtr context = GetObjectContext();
    // The worker is created through the context, and its call joins the caller's transaction.
    ObjectPtr worker = Call(context, "CreateInstance", {Variant("Test.Worker")}).ToObject();
    EXPECT_TRUE(Call(context, "IsInTransaction").ToBool());
    Call(worker, "Fail");
    EXPECT_EQ(Worker::seen, CurrentTransaction());
    // Nothing is logged until the outermost call ends.
    EXPECT_TRUE(log_.empty());
  });
  // The worker's abort was the last vote: both pieces of work roll back together.
  EXPECT_EQ(log_, (std::vector<std::string>{"worker rollback", "caller rollback"}));

  log_.clear();
  RunTransactional([&] {
    EnlistRecorder(&log_, "caller");
    // "Work" votes complete, so the caller's work and the worker's commit in enlistment order.
    Call(Call(GetObjectContext(), "CreateInstance", {Variant("Test.Worker")}).ToObject(), "Work");
  });
  EXPECT_EQ(log_, (std::vector<std::string>{"caller commit", "worker commit"}));
  // EXPECT failures do not return early, so the override is always removed here.
  Registry::Instance().RemoveOverride("Test.Worker");
}

TEST_F(TransactionTest, TheObjectContextExistsOnlyInsideACallOfItsOwnThread) {
  try {
    // Outside any call there is no context, so GetObjectContext raises kErrObjectNotSet.
    GetObjectContext();
    FAIL() << "no context outside a call";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrObjectNotSet);
  }
  SetAbort();  // outside a call: no effect, nothing to vote on
  RunTransactional([&] {
    bool other_thread_sees_one = true;
    // The current transaction is per thread: a thread started inside the call sees none.
    std::thread([&] { other_thread_sees_one = CurrentTransaction() != nullptr; }).join();
    EXPECT_FALSE(other_thread_sees_one);
  });
  // A new call starts without the earlier call's votes.
  RunTransactional([&] { EXPECT_EQ(CurrentTransaction()->LastVote(), Vote::kNone); });
}

}  // namespace
}  // namespace rt::host
