#include "runtime/data/sqlite/session_pool.h"

#include "runtime/data/native_schema_hooks.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/host/transaction.h"

namespace rt::data::sqlite {
namespace {

constexpr size_t kIdlePerFile = 4;

// This process's id, without a system call per connection handed out: set at start
// and again in the child of every fork().
std::atomic<pid_t> g_pid{0};
pid_t ThisProcess() {
  static const bool follows_fork = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(::getpid()); });
    g_pid.store(::getpid());
    return true;
  }();
  (void)follows_fork;
  return g_pid.load(std::memory_order_relaxed);
}

class Pool {
 public:
  static Pool& Instance() {
    static Pool* pool = [] {
      auto* p = new Pool;  // outlives every static that might return a lease
      // Idle connections are closed when the process exits normally, so SQLite
      // checkpoints the write-ahead log into the database file: a file copied after
      // the program ends then holds all of its data.
      std::atexit([] { Instance().CloseIdle(); });
      return p;
    }();
    return *pool;
  }

  void CloseIdle() {
    std::map<std::string, std::vector<Idle>> idle;
    std::map<std::string, pid_t> tidy;
    {
      std::lock_guard lock(mutex_);
      idle.swap(idle_);
      tidy.swap(tidy_);
    }
    for (auto& [key, list] : idle) {
      for (auto& entry : list) Forget(entry);
    }
    for (const auto& [path, pid] : tidy) {
      if (pid == ThisProcess()) RemoveReadersLog(path);
    }
  }

  std::unique_ptr<Database> Take(const std::string& key, bool read_only) {
    FileId now = IdOf(key);
    const std::string slot = SlotOf(key, read_only);
    {
      std::lock_guard lock(mutex_);
      auto& idle = idle_[slot];
      // A file replaced since its connections were pooled (removed and made again)
      // must not be reached through them.
      if (!idle.empty() && idle.back().file != now) {
        idle.clear();
        catalog_ready_.erase(key);
      }
      // Connections inherited through fork() belong to the parent: using or closing
      // them here could checkpoint or delete the log under the parent's feet.
      if (!idle.empty() && idle.back().pid != ThisProcess()) {
        for (auto& entry : idle) Forget(entry);
        idle.clear();
        catalog_ready_.erase(key);
      }
      if (!idle.empty()) {
        auto db = std::move(idle.back().db);
        idle.pop_back();
        db->SetFileIdentity(now.device, now.inode);
        return db;
      }
    }
    if (read_only) {
      std::error_code ignored;
      const bool had_log = std::filesystem::exists(key + "-wal", ignored);
      auto db = Database::Open(key, true);
      if (!had_log && std::filesystem::exists(key + "-wal", ignored)) {
        std::lock_guard lock(mutex_);
        tidy_.emplace(key, ThisProcess());
      }
      db->SetFileIdentity(now.device, now.inode);
      return db;
    }
    auto db = Database::Open(key);
    EnsureCatalog(*db, key);
    now = IdOf(key);  // the open may have made the file
    db->SetFileIdentity(now.device, now.inode);
    return db;
  }

  // The connection goes back tagged with the file it was handed out for: a file
  // replaced meanwhile is seen by the next Take, with no look at the file here.
  void Give(const std::string& key, std::unique_ptr<Database> db) {
    FileId id{static_cast<dev_t>(db->FileIdentity().first),
              static_cast<ino_t>(db->FileIdentity().second)};
    const std::string slot = SlotOf(key, db->ReadOnly());
    std::lock_guard lock(mutex_);
    auto& idle = idle_[slot];
    if (idle.size() < kIdlePerFile) idle.push_back({std::move(db), id, ThisProcess()});
  }

 private:
  // Connections opened for reading only are pooled apart from the others.
  static std::string SlotOf(const std::string& key, bool read_only) {
    return read_only ? "read\n" + key : key;
  }

  // A file in WAL mode can only be read with its -wal and -shm files, which a reading
  // connection makes but cannot remove. Once this process's readers are closed, a
  // connection that may write opens the file without any setting, reads the schema and
  // closes: SQLite then removes the (empty) log files if no other connection uses the
  // file, and leaves them, changing nothing, if one does. The database file itself is
  // not written.
  static void RemoveReadersLog(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) ==
          SQLITE_OK) {
        (void)sqlite3_step(stmt);
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
  }

  // The table that keeps procedure bodies is made once per file and process, not
  // on every open.
  void EnsureCatalog(Database& db, const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      if (catalog_ready_.count(key)) return;
    }
    db.ExecScript(
        "CREATE TABLE IF NOT EXISTS tsql_procedures(name TEXT NOT NULL PRIMARY KEY COLLATE "
        "TSQL, params TEXT, body TEXT NOT NULL)");
    // An account set made before a native step of its application existed gets it now.
    UpgradeSqliteSchema(db);
    std::lock_guard lock(mutex_);
    catalog_ready_.insert(key);
  }

  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator!=(const FileId& o) const { return device != o.device || inode != o.inode; }
  };
  struct Idle {
    std::unique_ptr<Database> db;
    FileId file;
    pid_t pid = 0;  // the process that opened it
  };
  // Closes a connection of this process; one inherited from a parent is left open.
  static void Forget(Idle& entry) {
    if (entry.pid != ThisProcess()) (void)entry.db.release();
    entry.db.reset();
  }
  static FileId IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> idle_;
  std::set<std::string> catalog_ready_;
  std::map<std::string, pid_t> tidy_;  // files whose log files this process's readers made
};

bool IsPrivateMemory(const std::string& path) {
  return path.empty() || path == ":memory:" || path.find("mode=memory") != std::string::npos;
}

// The canonical path resolves links and dots with a system call per part; a program
// opens the same few files again and again, so each absolute path is worked out
// once. (A link moved to another file while the process runs keeps its old target.)
std::string PoolKey(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return path;
  constexpr size_t kMemoSize = 64;
  static std::mutex memo_mutex;
  static auto* memo = new std::unordered_map<std::string, std::string>;
  std::error_code ec;
  // An absolute path is looked up as given, without taking it apart first.
  std::string absolute =
      !path.empty() && path[0] == '/' ? path : std::filesystem::absolute(path, ec).string();
  if (ec) return path;
  {
    std::lock_guard lock(memo_mutex);
    auto it = memo->find(absolute);
    if (it != memo->end()) return it->second;
  }
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return path;
  std::lock_guard lock(memo_mutex);
  if (memo->size() >= kMemoSize) memo->clear();
  (*memo)[absolute] = canonical.string();
  return canonical.string();
}

// The host's transaction holds the shared lease; its end commits or rolls back. A
// reading transaction's connection refuses writes (query_only) until the end: a write
// would have to upgrade a read snapshot, which fails at once (SQLITE_BUSY_SNAPSHOT)
// whenever a writer committed since, so it is refused plainly instead.
class TransactionLease : public host::TransactionResource {
 public:
  TransactionLease(std::shared_ptr<Lease> lease, bool reading)
      : lease_(std::move(lease)), reading_(reading) {}
  void Commit() override {
    lease_->Db().Exec("COMMIT");
    Finish();
  }
  void Rollback() noexcept override {
    try {
      if (lease_->Db().InTransaction()) lease_->Db().Exec("ROLLBACK");
    } catch (...) {
    }
    Finish();
  }
  std::shared_ptr<Lease> Shared() const { return lease_; }

 private:
  void Finish() noexcept {
    lease_->Db().EndChangeLog();
    if (reading_) {
      try {
        lease_->Db().Exec("PRAGMA query_only=0");
      } catch (...) {
        lease_->Discard();  // a connection that might still refuse writes is not pooled
      }
    }
    // A rollback brings back "#" tables that closed connections had dropped.
    lease_->SweepTemporaryTables();
    lease_.reset();
  }
  std::shared_ptr<Lease> lease_;
  bool reading_;
};

}  // namespace

Lease::~Lease() {
  db_->EndChangeLog();
  if (discard_) return;
  try {
    if (db_->InTransaction()) db_->Exec("ROLLBACK");
    db_->Users().clear();
    SweepTemporaryTables();
  } catch (...) {
    return;  // a connection in doubt is closed, not pooled
  }
  if (!pool_key_.empty()) Pool::Instance().Give(pool_key_, std::move(db_));
}

void Lease::SweepTemporaryTables() noexcept {
  try {
    for (const auto& name : db_->TempTables()) {
      // "#<session>#<name>": keep the tables of sessions still using the connection.
      if (name.size() < 3 || name[0] != '#') continue;
      size_t second = name.find('#', 1);
      if (second == std::string::npos) continue;
      uint64_t owner = std::strtoull(name.c_str() + 1, nullptr, 10);
      if (db_->Users().count(owner)) continue;
      db_->ExecScript("DROP TABLE IF EXISTS temp." + QuoteName(name));
    }
  } catch (...) {
  }
}

std::shared_ptr<Lease> AcquireLease(const std::string& path, bool read_only) {
  if (IsPrivateMemory(path)) {
    return std::make_shared<Lease>(Database::Open(path.empty() ? ":memory:" : path), "");
  }
  std::string key = PoolKey(path);
  host::Transaction* transaction = host::CurrentTransaction();
  if (transaction == nullptr) {
    return std::make_shared<Lease>(Pool::Instance().Take(key, read_only), key);
  }
  std::string enlist_key = (read_only ? "sqlite-read:" : "sqlite:") + key;
  if (auto found = std::dynamic_pointer_cast<TransactionLease>(transaction->Find(enlist_key))) {
    if (auto shared = found->Shared()) return shared;
  }
  auto lease = std::make_shared<Lease>(Pool::Instance().Take(key, read_only), key);
  const bool reading = transaction->GetAccess() == host::Access::kRead;
  if (reading) {
    // A reader takes no lock: in WAL mode it reads the last committed state beside a
    // writer and never waits for one.
    lease->Db().Exec("PRAGMA query_only=1");
    try {
      lease->Db().Exec("BEGIN DEFERRED");
    } catch (...) {
      lease->Discard();
      throw;
    }
  } else {
    // IMMEDIATE takes the write lock now: two transactions never both read and then
    // deadlock on the upgrade; the later one waits for the busy timeout instead.
    lease->Db().Exec("BEGIN IMMEDIATE");
  }
  transaction->Enlist(enlist_key, std::make_shared<TransactionLease>(lease, reading));
  return lease;
}

}  // namespace rt::data::sqlite
