#include "runtime/data/odbc/link_pool.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "runtime/com/error.h"
#include "runtime/data/odbc/pg_statements.h"
#include "runtime/host/transaction.h"

namespace rt::data::odbc {
namespace {

constexpr size_t kIdlePerDatabase = 4;

struct Idle {
  std::unique_ptr<PhysicalConnection> conn;
  std::shared_ptr<const LinkInfo> info;
  std::chrono::steady_clock::time_point since;  // when it went back to the pool
};

// How long a host transaction waits on PostgreSQL for the database's transaction lock, or
// any other lock, before it gives up: as long as the embedded engine's busy time-out.
std::atomic<int64_t> g_lock_wait_ms{30000};

// The advisory lock that host transactions on one PostgreSQL database take in turn
// (the key space of advisory locks is per database, so one fixed key serves all).
constexpr char kTransactionLockKey[] = "7226117123463757";

// Makes the host transaction that just began on `conn` wait for the others on the same
// database to end, as BEGIN IMMEDIATE does on the embedded engine: at READ COMMITTED two
// calls could otherwise both read the same current period and both close it. The wait is
// bounded by lock_timeout; past it the call fails with "database is locked" and changes
// nothing. The bound then stays for the rest of the transaction (set_config local to
// it), so a row lock that some other session keeps (a client outside the host) ends in
// the same busy error instead of a wait without end; the session's own value comes back
// with the transaction's end. The lock goes to the server with the transaction's first
// statement, as a call of the function that PostgresTransactionLockSetupSql makes: a
// function is compiled once per session, where an anonymous block would be compiled by
// the server, and its text read by the driver, in every transaction. (The function puts
// back the value it found; the set_config beside it sets the bound whichever the server
// evaluates first.)
//
// A reading transaction takes no lock, so it never waits for a writer: it is read-only
// (a write is refused by the server) and bounded the same way.
// SQL Server's transactions are left as they are.
void BeginBoundedTransaction(PhysicalConnection& conn, bool reading) {
  const int64_t ms = g_lock_wait_ms.load();
  const std::string wait = std::to_string(ms) + "ms";
  const std::string bound = "set_config('lock_timeout', '" + wait + "', true)";
  if (reading) {
    conn.RunFirstInTransaction("SELECT " + bound +
                               ", set_config('transaction_read_only', 'on', true)");
    return;
  }
  const std::string shown = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : wait;
  conn.RunFirstInTransaction("SELECT r7m_transaction_lock(" + std::string(kTransactionLockKey) +
                             ", '" + wait + "', '" + shown + "'), " + bound);
}

// A link idle for longer is asked once whether its server is still there before it is
// handed out again (a restarted server or a dropped session leaves dead links behind).
std::atomic<int64_t> g_check_after_ms{10000};

class Pool {
 public:
  static Pool& Instance() {
    static Pool* pool = new Pool;  // outlives every static that might return a link
    return *pool;
  }

  Idle Take(const OdbcTarget& target, const LinkSetup& setup) {
    for (;;) {
      Idle idle;
      {
        std::lock_guard lock(mutex_);
        auto& list = idle_[target.odbc_text];
        if (list.empty()) break;
        idle = std::move(list.back());
        list.pop_back();
      }
      if (idle.conn->IsDead()) continue;
      auto idle_for = std::chrono::steady_clock::now() - idle.since;
      if (idle_for < std::chrono::milliseconds(g_check_after_ms.load())) return idle;
      try {
        idle.conn->Execute("SELECT 1", {}, false);
        return idle;
      } catch (const ComError&) {
        // Gone: closed here, and the next one is tried.
      }
    }
    Idle fresh;
    fresh.conn = PhysicalConnection::Connect(target.odbc_text, target.secrets);
    bool first;
    {
      std::lock_guard lock(mutex_);
      first = ready_.insert(target.odbc_text).second;
    }
    try {
      fresh.info = setup(*fresh.conn, first);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (first) ready_.erase(target.odbc_text);
      throw;
    }
    return fresh;
  }

  void Give(const std::string& key, std::unique_ptr<PhysicalConnection> conn,
            std::shared_ptr<const LinkInfo> info) {
    std::lock_guard lock(mutex_);
    auto& list = idle_[key];
    if (list.size() < kIdlePerDatabase) {
      list.push_back({std::move(conn), std::move(info), std::chrono::steady_clock::now()});
    }
  }

  void Drain() {
    std::map<std::string, std::vector<Idle>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(idle_);
      ready_.clear();
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> idle_;
  std::set<std::string> ready_;  // databases set up by this process
};

// The host's transaction holds the shared link; its end commits or rolls back.
class TransactionLink : public host::TransactionResource {
 public:
  explicit TransactionLink(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  void Commit() override {
    auto link = std::move(link_);
    link->ChangeBaseline().reset();
    link->Conn().EndTransaction(true);
    link->Conn().SetAutocommit(true);
  }
  void Rollback() noexcept override {
    auto link = std::move(link_);
    if (!link) return;
    link->ChangeBaseline().reset();
    try {
      link->Conn().EndTransaction(false);
      link->Conn().SetAutocommit(true);
    } catch (...) {
      link->Conn().MarkBroken();  // in doubt: never pooled again
    }
  }
  std::shared_ptr<Link> Shared() const { return link_; }

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace

Link::~Link() {
  if (!conn_) return;
  try {
    if (conn_->IsDead()) return;
    if (!conn_->Autocommit()) {
      conn_->EndTransaction(false);
      conn_->SetAutocommit(true);
    }
    if (info_->dialect == Dialect::kPostgres) {
      if (has_temp_) conn_->Execute("DISCARD TEMP", {}, false);
      // Between two users, in autocommit: a statement the server will not prepare
      // fails here on its own.
      conn_->PostgresStatements().PrepareMarked(*conn_);
    }
  } catch (...) {
    return;  // a connection in doubt is closed, not pooled
  }
  Pool::Instance().Give(pool_key_, std::move(conn_), info_);
}

std::shared_ptr<Link> AcquireLink(const OdbcTarget& target, const LinkSetup& setup) {
  host::Transaction* transaction = host::CurrentTransaction();
  std::string enlist_key = "odbc:" + target.odbc_text;
  if (transaction != nullptr) {
    if (auto found = std::dynamic_pointer_cast<TransactionLink>(transaction->Find(enlist_key))) {
      if (auto shared = found->Shared()) return shared;
    }
  }
  Idle idle = Pool::Instance().Take(target, setup);
  auto link = std::make_shared<Link>(std::move(idle.conn), std::move(idle.info), target.odbc_text);
  if (transaction != nullptr) {
    link->Conn().SetAutocommit(false);
    if (link->Info().dialect == Dialect::kPostgres) {
      BeginBoundedTransaction(link->Conn(), transaction->GetAccess() == host::Access::kRead);
    }
    transaction->Enlist(enlist_key, std::make_shared<TransactionLink>(link));
  }
  return link;
}

std::string PostgresTransactionLockSetupSql() {
  // Made only where missing, as the dialect's own functions are.
  return "DO $$ BEGIN "
         "IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'r7m_transaction_lock') THEN "
         "CREATE FUNCTION r7m_transaction_lock(lock_key bigint, wait text, shown text) "
         "RETURNS void LANGUAGE plpgsql VOLATILE AS $f$"
         "DECLARE saved text := current_setting('lock_timeout'); BEGIN "
         "PERFORM set_config('lock_timeout', wait, true); "
         "PERFORM pg_advisory_xact_lock(lock_key); "
         "PERFORM set_config('lock_timeout', saved, true); "
         "EXCEPTION WHEN lock_not_available THEN RAISE EXCEPTION USING ERRCODE = "
         "'lock_not_available', MESSAGE = 'database is locked: another transaction kept it "
         "for longer than ' || shown; END$f$; "
         "END IF; END $$";
}

namespace testing {
void DrainPool() { Pool::Instance().Drain(); }
void CheckIdleLinksAfter(std::chrono::milliseconds idle) { g_check_after_ms = idle.count(); }
void SetTransactionLockWait(std::chrono::milliseconds wait) { g_lock_wait_ms = wait.count(); }
}  // namespace testing

}  // namespace rt::data::odbc
