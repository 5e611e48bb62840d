/*
 * Gives reliability tests a private copy of a sample account set and ways to run code against it
 * and inspect it. A SampleDb is either a SQLite file copied from a template that is built once per
 * process, or a fresh PostgreSQL database filled the same way. Exec, Rows and Value run statements
 * through the data layer. Dump renders every table as sorted, type-tagged text, so two states
 * compare with SameContent. WritingOperations lists the writing routines under test, and
 * RunWithFault runs one with the n-th statement failed. RunKilledAt runs a body in a forked child
 * that is killed at a statement, and RunProgram runs the stdcost binary and captures its output.
 */
#include "tests/reliability/reliability_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "runtime/data/ado.h"
#include "runtime/data/provider.h"
#include "runtime/host/transaction.h"
#include "src/period/c_periodic.h"
#include "src/routines/pub_function.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "src/toolkit/command_builder.h"
#include "suite/setup/sample_generator.h"
#include "tests/fixture/pg_database.h"

namespace r7m::reliability {
namespace {

namespace fs = std::filesystem;

// A fresh file name of this process. A file of that name left by an earlier process
// with the same id (ids come round again) is removed first.
std::string NewPath() {
  // The counter is atomic, so threads making databases at once get distinct numbers. Process id
  // plus counter gives, for pid 4321 on the third call, r7m_reliability_4321_3.db.
  static std::atomic<int> counter{0};
  std::string path =
      (fs::temp_directory_path() /
       ("r7m_reliability_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".db"))
          .string();
  std::error_code ignored;
  // The -wal and -shm files that SQLite keeps beside a database are removed too, so nothing of an
  // earlier file of that name remains. Errors such as a missing file go to ignored instead of
  // throwing.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
  return path;
}

// This is the form of connection string that the data layer opens with its SQLite provider.
std::string ConnectStringOf(const std::string& path) {
  return "Provider=SQLite;Data Source=" + path;
}

// The sample account set every SampleDb copies; removed when the program ends.
struct TemplateFile {
  std::string path;
  // This runs at program exit for the static instance in TemplatePath. Errors are ignored, so a
  // missing file never throws from the destructor.
  ~TemplateFile() {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
  }
};

// The template is built on first use with 20 items and is guarded by call_once, so concurrent
// first callers build it only once. If building throws, call_once stays unset and the next caller
// tries again with a new path.
const std::string& TemplatePath() {
  static std::once_flag once;
  static TemplateFile file;
  std::call_once(once, [] {
    file.path = NewPath();
    suite::setup::SampleOptions options;
    options.item_count = 20;
    suite::setup::CreateSampleAccountSet(ConnectStringOf(file.path), options);
  });
  return file.path;
}

// This quotes an SQL identifier by doubling each embedded double quote and wrapping the result in
// quotes: my"t becomes "my""t".
std::string Quoted(const char* name) {
  std::string q = "\"";
  for (const char* p = name; *p; ++p) {
    if (*p == '"') q += '"';
    q += *p;
  }
  return q + "\"";
}

// Each value carries a tag for its storage class, so the integer 5 (i5) and the text '5' ('5')
// never print alike. A real prints as r with 17 significant digits, so two distinct doubles never
// print the same. A blob prints as x followed by lowercase hex.
std::string ValueText(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return "i" + std::to_string(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "r%.17g", sqlite3_column_double(stmt, i));
      return buf;
    }
    case SQLITE_TEXT:
      return "'" +
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                         static_cast<size_t>(sqlite3_column_bytes(stmt, i))) +
             "'";
    // BLOB is the only storage class left after the four cases above.
    default: {
      std::string hex = "x";
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      static const char kHex[] = "0123456789abcdef";
      // Each byte becomes two hex digits, high nibble first, so 0x3A gives "3a".
      for (int k = 0; k < sqlite3_column_bytes(stmt, i); ++k) {
        hex += kHex[bytes[k] >> 4];
        hex += kHex[bytes[k] & 15];
      }
      return hex;
    }
  }
}

// The message is read before sqlite3_close, because it belongs to the connection. This is also
// used after a failed sqlite3_open_v2, where db may still hold a handle that carries the error.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  std::string message = what + ": " + sqlite3_errmsg(db);
  sqlite3_close(db);
  throw std::runtime_error(message);
}

}  // namespace

// PostgreSQL tests can run only when a cluster connection text is configured; an empty text means
// none.
bool PostgresAvailable() { return !rt::data::pg_testing::ClusterConnectionText().empty(); }

// For PostgreSQL, server_database_ keeps the database object alive as long as this SampleDb. The
// database is filled directly with the same 20-item sample as the template. SQLite instances copy
// the template file instead.
SampleDb::SampleDb(Engine engine) : engine_(engine) {
  if (engine == Engine::kPostgres) {
    auto database = std::make_shared<rt::data::pg_testing::PgDatabase>();
    connect_string_ = database->ConnectionText();
    server_database_ = database;
    suite::setup::SampleOptions options;
    options.item_count = 20;
    suite::setup::CreateSampleAccountSet(connect_string_, options);
    return;
  }
  path_ = NewPath();
  fixture::CopyDatabase(TemplatePath(), path_);
}

// Only SQLite instances set path_. A PostgreSQL database goes away with server_database_.
SampleDb::~SampleDb() {
  if (path_.empty()) return;
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix, ignored);
}

// A PostgreSQL clone is a freshly built sample, not this database's current content. A SQLite
// clone copies this file, including any changes already made to it.
std::unique_ptr<SampleDb> SampleDb::Clone() const {
  if (engine_ == Engine::kPostgres) return std::make_unique<SampleDb>(Engine::kPostgres);
  std::unique_ptr<SampleDb> copy(new SampleDb(Adopt{}, NewPath()));
  fixture::CopyDatabase(path_, copy->path_);
  return copy;
}

std::string SampleDb::ConnectString() const {
  return engine_ == Engine::kPostgres ? connect_string_ : ConnectStringOf(path_);
}

// This builds the DSN form that the routines under test take: the connection string in braces, the
// engine name and the caller's language.
std::string SampleDb::Dsn(const std::string& language) const {
  return "ConnectString={" + ConnectString() +
         "};DBMS Name=" + (engine_ == Engine::kPostgres ? "PostgreSQL" : "SQLite") +
         ";DBMS Version=3;UserName=admin;UserID=16394;LANGUAGE=" + language;
}

// Each call opens and closes its own connection, so no connection stays open between helper calls.
void SampleDb::Exec(const std::string& tsql) const {
  auto cn = rt::data::Connection::Create();
  cn->Open(ConnectString());
  cn->Execute(tsql);
  cn->Close();
}

// The cursor location is set before Execute, so the returned recordset uses a client cursor.
std::vector<std::vector<rt::Variant>> SampleDb::Rows(const std::string& tsql) const {
  auto cn = rt::data::Connection::Create();
  cn->Open(ConnectString());
  cn->SetCursorLocation(rt::data::kUseClient);
  auto rs = cn->Execute(tsql);
  std::vector<std::vector<rt::Variant>> rows = rs->Rows();
  cn->Close();
  return rows;
}

// This returns the first column of the first row, or an empty Variant when the query yields no
// rows or no columns.
rt::Variant SampleDb::Value(const std::string& tsql) const {
  auto rows = Rows(tsql);
  if (rows.empty() || rows[0].empty()) return rt::Variant();
  return rows[0][0];
}

// This is used for PostgreSQL, which has no file to open. It renders Variants, so its format
// differs from the SQLite Dump; compare dumps only from the same engine. The table list leaves out
// SQLite's own tables and tsql_procedures.
std::string SampleDb::DumpThroughDataLayer() const {
  // The tables are those of the same schema on the embedded template.
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    // Fail throws out of the static initializer, so a later call retries the listing instead of
    // keeping an empty list.
    if (sqlite3_open_v2(TemplatePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      Fail(db, "cannot open the template");
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite%' AND name <> 'tsql_procedures' ORDER BY name",
                       -1, &list, nullptr);
    // The list && check makes a failed prepare yield an empty table list instead of stepping a
    // null statement.
    while (list && sqlite3_step(list) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    sqlite3_close(db);
    return names;
  }();
  std::string dump;
  auto cn = rt::data::Connection::Create();
  cn->Open(ConnectString());
  cn->SetCursorLocation(rt::data::kUseClient);
  for (const std::string& table : tables) {
    std::vector<std::string> lines;
    std::vector<std::vector<rt::Variant>> rows;
    // Rows are fetched before the table is rendered, so an unreadable table is reported in the
    // dump instead of aborting the dump.
    try {
      rows = cn->Execute("SELECT * FROM " + table)->Rows();
    } catch (const std::exception& e) {
      // Reported in the dump itself, so a table that cannot be read is seen.
      dump += "[" + table + "] unreadable: " + e.what() + "\n";
      continue;
    }
    for (const auto& row : rows) {
      std::string line;
      for (const rt::Variant& v : row) {
        // Doubles print as r with 17 digits. Byte arrays print as x, their length and their raw
        // bytes. Other values print as their numeric VarType, a colon and their text, so equal
        // texts of different types differ.
        if (v.IsNull()) {
          line += "NULL|";
        } else if (v.Type() == rt::VarType::kDouble) {
          char buf[40];
          std::snprintf(buf, sizeof buf, "r%.17g|", v.ToDouble());
          line += buf;
        } else if (v.Type() == rt::VarType::kBytes) {
          // The length prefix keeps a byte array that contains '|' or a newline from blending into
          // the next value.
          line += "x" + std::to_string(v.Bytes().size()) + ":" +
                  std::string(v.Bytes().begin(), v.Bytes().end()) + "|";
        } else {
          std::string text;
          try {
            text = v.ToString();
          } catch (const rt::ComError&) {
            text = "?";  // a value with no text form: its type alone
          }
          line += std::to_string(static_cast<int>(v.Type())) + ":" + text + "|";
        }
      }
      lines.push_back(std::move(line));
    }
    // Sorting makes the dump independent of the order in which the engine returns rows.
    std::sort(lines.begin(), lines.end());
    dump += "[" + table + "]\n";
    for (const std::string& line : lines) dump += line + "\n";
  }
  cn->Close();
  return dump;
}

// For SQLite, the file is read directly through sqlite3, bypassing the data layer. Every table is
// included, SQLite's internal ones among them.
std::string SampleDb::Dump() const {
  if (engine_ == Engine::kPostgres) return DumpThroughDataLayer();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    Fail(db, "cannot open " + path_);
  // This waits up to 30 seconds for a lock held by another connection instead of failing at once
  // with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 30000);
  std::vector<std::string> tables;
  {
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                           -1, &list, nullptr) != SQLITE_OK)
      Fail(db, "cannot list the tables");
    while (sqlite3_step(list) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
  }
  std::string dump;
  for (const std::string& table : tables) {
    sqlite3_stmt* stmt = nullptr;
    // Quoting lets any table name form valid SQL.
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + Quoted(table.c_str())).c_str(), -1, &stmt,
                           nullptr) != SQLITE_OK)
      Fail(db, "cannot read " + table);
    std::vector<std::string> lines;
    int rc;
    // Stepping stops at an error as well as at the end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) line += ValueText(stmt, i) + "|";
      lines.push_back(std::move(line));
    }
    sqlite3_finalize(stmt);
    // The statement is finalized before Fail closes the connection. Any result other than
    // SQLITE_DONE means the table was not read to its end, so no partial dump is returned.
    if (rc != SQLITE_DONE) Fail(db, "cannot read " + table);
    std::sort(lines.begin(), lines.end());
    dump += "[" + table + "]\n";
    for (const std::string& line : lines) dump += line + "\n";
  }
  sqlite3_close(db);
  return dump;
}


::testing::AssertionResult SameContent(const std::string& got, const std::string& want) {
  // Equal dumps pass. Otherwise, the failure message carries FirstDifference's account of where
  // the two texts part.
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << FirstDifference(got, want);
}


namespace {

// This wraps the value as a 32-bit integer Variant.
rt::Variant Long(int32_t value) { return rt::Variant(value); }

// These parameters share CostTypeID 2, InterID 9001 and period 2011/9 with ApplyPara. The
// UpdateEffectRequestData entry makes a request with these parameters before applying it with
// ApplyPara.
std::shared_ptr<rt::lumo::Dictionary> RequestPara() {
  return Para({{"CostTypeID", Long(2)},
               {"CurYear", Long(2011)},
               {"CurPeriod", Long(9)},
               {"InterID", Long(9001)},
               {"ClassTypeID", Long(1010203)},
               {"BillNo", rt::Variant("ER-0901")},
               {"DatBegin", rt::Variant("2011-09-01")},
               {"DatEnd", rt::Variant("2011-09-30")}});
}

// UserID matches the one written into each Dsn.
std::shared_ptr<rt::lumo::Dictionary> ApplyPara(const std::string& adjustment_bills) {
  return Para({{"CostTypeID", Long(2)},
               {"InterID", Long(9001)},
               {"YearPeriod", rt::Variant("2011.09")},
               {"CurYear", Long(2011)},
               {"CurPeriod", Long(9)},
               {"DateBegin", rt::Variant("2011-09-01")},
               {"Closed", Long(1)},
               {"InvTypeInterIDs", rt::Variant(adjustment_bills)},
               {"UserID", Long(16394)}});
}

// Ids of the sample's planned-price adjustment bills, "1,2".
std::string AdjustmentBills(const SampleDb& db) {
  std::string ids;
  for (const auto& row : db.Rows("SELECT FInterID FROM ICPlanAdjPrice ORDER BY FInterID"))
    ids += (ids.empty() ? "" : ",") + row[0].ToString();
  return ids;
}

// The toolkit's four writes on the counter table, in one host transaction as a
// caller of the builder would run them.
bool ToolkitWrites(const SampleDb& db) {
  // Each Exec call stands before && ok, so a failed write still lets the later writes run. ok ends
  // true only if all of them succeeded.
  return rt::host::RunTransactional([&] {
    const rt::Variant missing = rt::Variant::Missing();
    auto describe = [&](CommandBuilder& b) {
      b.DescribField("FTableName", 202, 50, true, missing, missing, "", 0, true, "", 1);
      b.DescribField("FMaxNum", 3, 0, false, missing, missing, "", 0, false, "", 2);
    };
    CommandBuilder b;
    b.InitClassDataEnv(db.Dsn());
    b.Create("ICMaxNum", std::make_shared<rt::lumo::Dictionary>());
    describe(b);
    b.Fields()->SetValue("FTableName", rt::Variant("t_Reliability"));
    b.Fields()->SetValue("FMaxNum", Long(7));
    bool ok = b.ExecInsert();
    DictionaryPtr filter = Para({{"FTableName", rt::Variant("t_Reliability")}});
    b.Fields()->SetValue("FMaxNum", Long(8));
    ok = b.ExecUpdate(filter) && ok;
    filter = Para({{"FTableName", rt::Variant("ICStockBill")}});
    b.Fields()->SetValue("FTableName", rt::Variant("ICStockBill"));
    b.Fields()->SetValue("FMaxNum", Long(100000));
    ok = b.ExecUpdateInsert(filter) && ok;
    filter = Para({{"FTableName", rt::Variant("t_Reliability")}});
    ok = b.ExecDelete(filter) && ok;
    return ok;
  });
}

}  // namespace

// Each entry holds a name, an optional setup run before it (null when none), the operation itself
// returning true on success, and for some an expected-failure note. The list is built once and
// shared.
const std::vector<Operation>& WritingOperations() {
  static const std::vector<Operation> operations = {
      {"StartStdCost", nullptr,
       [](const SampleDb& db) { return CMStdCostPublic().StartStdCost(db.Dsn()).empty(); },
       // The period range of the ledger calendar answers False on any failure.
       "the ledger calendar gives no dates"},
      {"UpdateICSystemProfile", nullptr,
       [](const SampleDb& db) { return CMStdCostPublic().UpdateICSystemProfile(db.Dsn()); }},
      {"MakeStdCostEffectRequest", nullptr,
       [](const SampleDb& db) {
         return CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), RequestPara());
       }},
      {"UpdateEffectRequestData",
       [](const SampleDb& db) {
         // On failure, ASSERT_TRUE records the failure and returns from this setup lambda.
         ASSERT_TRUE(CMStdCostPublic().MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
       },
       [](const SampleDb& db) {
         return CMStdCostPublic().UpdateEffectRequestData(db.Dsn(), ApplyPara(AdjustmentBills(db)));
       }},
      {"ClosePeriod", nullptr,
       [](const SampleDb& db) { return CPeriodic().ClosePeriod(db.Dsn()); }},
      {"SetCurrentPeriod", nullptr,
       [](const SampleDb& db) { return CPeriodic().SetCurrentPeriod(db.Dsn(), 2011, 8, true); }},
      {"CommandBuilderWrites", nullptr, ToolkitWrites},
      {"ReserveMaxNum", nullptr,
       [](const SampleDb& db) {
         // This reserves three numbers for ICStockBill; a positive result counts as success.
         return pub_function::ReserveMaxNum(db.ConnectString(), "ICStockBill", 3) > 0;
       }},
      {"GetBillNumber", nullptr,
       [](const SampleDb& db) {
         // taken is passed by address, and its value before the call is true.
         bool taken = true;
         return !pub_function::GetBillNumber(db.Dsn(), 1010200, true, 3, &taken, nullptr).empty();
       }},
  };
  return operations;
}

// The fault is armed before the run and disarmed with 0 on every path. A ComError or a false
// result counts as a reported failure. Any other exception is rethrown after disarming.
FaultOutcome RunWithFault(const Operation& op, const SampleDb& db, int n) {
  FaultOutcome outcome;
  rt::data::testing::FailNthStatement(n);
  try {
    outcome.reported = !op.run(db);
  } catch (const rt::ComError& e) {
    outcome.reported = true;
    outcome.error = std::to_string(e.Number()) + " " + e.Description();
  } catch (...) {
    rt::data::testing::FailNthStatement(0);
    throw;
  }
  // fired is read before the reset. If the operation ran fewer than n statements, say 2 with n =
  // 3, fired is false and the outcome is that of a normal run.
  outcome.fired = !rt::data::testing::InjectedFaultPending();
  rt::data::testing::FailNthStatement(0);
  return outcome;
}

// Flushing before fork keeps buffered output from being written by both processes. The child
// leaves through _exit, skipping static destructors, so for example it never deletes the parent's
// template file. The exit code is 0 for true, 1 for false, 2 for an exception, and -1 when the
// child did not exit normally.
int RunKilledAt(int n, const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    rt::data::testing::KillAtStatement(n);
    int code = 2;
    try {
      code = body() ? 0 : 1;
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the stdcost binary from R7M_BIN_DIR with the given arguments and extra environment, with
// stdin on /dev/null, capturing stdout and stderr separately. Exit code 127 means execv failed.
ProgramOutcome RunProgram(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // The child closes every pipe end after dup2, so the parent's reads see end-of-file only once
    // the program's copies are gone.
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    std::string program = std::string(R7M_BIN_DIR) + "/stdcost";
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent must close its write ends too, or read would never return 0.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramOutcome outcome;
  // Both pipes at once: a program that fills one while we wait on the other would
  // never finish.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.out, &outcome.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    // A poll error, including an interrupted call, ends the loop, leaving the captured output
    // partial.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      // End-of-file (0) or a read error closes that pipe. A pipe whose writer hung up still
      // reports revents, so it reaches this read.
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        into[i]->append(buf, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  // The child is reaped after both pipes close. A child killed by a signal gives -1.
  waitpid(pid, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}


}  // namespace r7m::reliability
