// Per-call transactions of the component host. A class registered as "requires a
// transaction" runs each public call through RunTransactional: the outermost such
// call on a thread begins a transaction; nested calls, and every component created
// while it runs, join it. Votes (SetComplete/SetAbort) are recorded on the
// transaction; the last vote decides when the outermost call returns. A call that
// voted to abort and returns normally still returns its result, and its work is
// rolled back. An exception leaving the outermost call rolls back.
//
// Resources (database sessions) enlist under a key so that later connections to the
// same database in the same transaction share one physical session.
// Thread safety: a transaction belongs to the thread that began it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/com/object.h"

namespace rt::host {

// Something whose work commits or rolls back with the host's transaction.
class TransactionResource {
 public:
  virtual ~TransactionResource() = default;
  // Finishes work that must become durable with the rest: runs for every resource, in
  // enlistment order, before any of them commits, so it may still write through a
  // session enlisted before it. Raises a ComError when it cannot; then everything
  // rolls back.
  virtual void Prepare() {}
  // Makes the work durable. Raises a ComError when it cannot.
  virtual void Commit() = 0;
  // Undoes the work. Must not raise.
  virtual void Rollback() noexcept = 0;
};

enum class Vote { kNone, kComplete, kAbort };

// What the outermost call of a transaction needs of the databases it reaches. A
// writing call takes each database's write lock when it first reaches it, so calls
// that write run one after the other; a reading call takes none and never waits for a
// writer (it reads what was committed when it began), and a write attempted inside it
// is refused by the engine. Nested calls join with the outermost call's access.
enum class Access { kWrite, kRead };

class Transaction {
 public:
  explicit Transaction(Access access = Access::kWrite) : access_(access) {}
  Access GetAccess() const { return access_; }
  // A writing call nested in a reading one: the transaction writes after all when it
  // has reached no database yet; otherwise it stays reading (its writes are refused).
  void NeedWrite() {
    if (resources_.empty()) access_ = Access::kWrite;
  }
  // Adds a resource under `key`; the transaction keeps it alive until it ends.
  void Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource);
  // The resource enlisted under `key`, or nullptr.
  std::shared_ptr<TransactionResource> Find(const std::string& key) const;
  void SetVote(Vote vote) { vote_ = vote; }
  Vote LastVote() const { return vote_; }

  // Ends the transaction: prepares every resource, then commits them in enlistment
  // order, or rolls all back. A failed preparation rolls everything back and raises; a
  // commit failure rolls back the rest and raises.
  void Finish(bool commit);

 private:
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
  Vote vote_ = Vote::kNone;
  Access access_;
};

// The active transaction of this thread, or nullptr outside any call.
Transaction* CurrentTransaction();

// Runs `body` as a public call of a class that requires a transaction. `access`
// counts only when this call begins the transaction.
template <class F>
auto RunTransactional(F&& body, Access access = Access::kWrite) -> decltype(body());

// Internals used by RunTransactional.
bool EnterCall(Access access = Access::kWrite);  // true when this call began the transaction
void LeaveCall(bool began, bool failed);         // ends it when `began`; may raise on commit

// Votes on the current transaction; no effect outside one.
void SetComplete();
void SetAbort();

// The object context of the current call (late-bound: CreateInstance, SetComplete,
// SetAbort, IsInTransaction). Raises 91 when called outside a transactional call.
ObjectPtr GetObjectContext();
// CreateInstance of the object context: a component created inside the caller's
// transaction (components created on this thread during the call join it anyway).
ObjectPtr CreateInstance(std::string_view progid);

template <class F>
auto RunTransactional(F&& body, Access access) -> decltype(body()) {
  bool began = EnterCall(access);
  if constexpr (std::is_void_v<decltype(body())>) {
    try {
      body();
    } catch (...) {
      LeaveCall(began, true);
      throw;
    }
    LeaveCall(began, false);
  } else {
    std::optional<decltype(body())> result;
    try {
      result.emplace(body());
    } catch (...) {
      LeaveCall(began, true);
      throw;
    }
    LeaveCall(began, false);
    return std::move(*result);
  }
}

}  // namespace rt::host
