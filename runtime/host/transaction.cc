/*
 * Tracks one transaction per thread in thread-local state. The outermost transactional call
 * creates it, nested calls only adjust it, and leaving the outermost call commits or rolls back
 * every enlisted resource. Votes and the object context act on that same thread-local transaction,
 * so they only have effect while a call runs on that thread.
 */
#include "runtime/host/transaction.h"

#include "runtime/com/registry.h"

namespace rt::host {
namespace {

struct ThreadState {
  std::unique_ptr<Transaction> transaction;
  int depth = 0;
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

class ObjectContext : public Object {
 public:
  std::string ClassName() const override { return "ObjectContext"; }
  Variant Invoke(std::string_view name, CallKind kind, std::span<Variant> args) override {
    static const DispatchTable<ObjectContext> kTable = {
        {"CreateInstance", 1,
         [](ObjectContext&, CallKind, std::span<Variant> a) {
           CheckArgCount(a, 1, 1, "ObjectContext");
           return Variant(CreateInstance(a[0].ToString()));
         }},
        {"SetComplete", 2,
         [](ObjectContext&, CallKind, std::span<Variant>) {
           SetComplete();
           return Variant();
         }},
        {"SetAbort", 3,
         [](ObjectContext&, CallKind, std::span<Variant>) {
           SetAbort();
           return Variant();
         }},
        {"IsInTransaction", 4,
         [](ObjectContext&, CallKind, std::span<Variant>) {
           return Variant(CurrentTransaction() != nullptr);
         }},
    };
    return kTable.Invoke(*this, name, kind, args);
  }
};

}  // namespace

void Transaction::Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  resources_.emplace_back(key, std::move(resource));
}

std::shared_ptr<TransactionResource> Transaction::Find(const std::string& key) const {
  for (const auto& [k, r] : resources_)
    if (k == key) return r;
  return nullptr;
}

void Transaction::Finish(bool commit) {
  // Moving the list out and clearing the member leaves the transaction with no resources while
  // they finish, so Find sees nothing, and the local vector keeps them alive until this returns.
  auto resources = std::move(resources_);
  resources_.clear();
  if (!commit) {
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) it->second->Rollback();
    return;
  }
  try {
    // Every resource prepares before any commits; if one raises, all of them roll back in reverse
    // order, including those already prepared.
    for (auto& [key, resource] : resources) resource->Prepare();
  } catch (...) {
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) it->second->Rollback();
    throw;
  }
  size_t i = 0;
  try {
    for (; i < resources.size(); ++i) resources[i].second->Commit();
  } catch (...) {
    // Rolls back from the failing resource onwards only: with three resources and the second
    // commit raising, the first stays committed and the second and third roll back.
    for (size_t j = i; j < resources.size(); ++j) resources[j].second->Rollback();
    throw;
  }
}

Transaction* CurrentTransaction() { return State().transaction.get(); }

bool EnterCall(Access access) {
  ThreadState& s = State();
  ++s.depth;
  if (s.transaction) {
    if (access == Access::kWrite) s.transaction->NeedWrite();
    return false;
  }
  s.transaction = std::make_unique<Transaction>(access);
  return true;
}

void LeaveCall(bool began, bool failed) {
  ThreadState& s = State();
  --s.depth;
  if (!began) return;
  // Moved out before Finish, so this thread has no current transaction while resources finish and
  // afterwards, even when Finish raises.
  std::unique_ptr<Transaction> t = std::move(s.transaction);
  // No vote (kNone) commits just as kComplete does; only a last vote of kAbort or a failed call
  // rolls back.
  bool commit = !failed && t->LastVote() != Vote::kAbort;
  t->Finish(commit);
}

void SetComplete() {
  if (Transaction* t = CurrentTransaction()) t->SetVote(Vote::kComplete);
}

void SetAbort() {
  if (Transaction* t = CurrentTransaction()) t->SetVote(Vote::kAbort);
}

ObjectPtr GetObjectContext() {
  if (CurrentTransaction() == nullptr) {
    throw ComError(kErrObjectNotSet, "", "Object variable or With block variable not set");
  }
  // One context per thread, created once and reused; it keeps no state, and each member reads the
  // current transaction when called.
  static thread_local ObjectPtr context = std::make_shared<ObjectContext>();
  return context;
}

ObjectPtr CreateInstance(std::string_view progid) { return CreateObject(progid); }

}  // namespace rt::host
