/*
 * Gives the standard-cost tests a fresh account set per AccountSet object, plus helpers for
 * querying it, dumping it and comparing texts. On SQLite, one template database is installed once
 * per process and each object gets a page copy of it in its own temporary file. When
 * R7M_TEST_ENGINE asks for PostgreSQL and a cluster is configured, each object instead installs
 * into its own server database, optionally switching afterwards to a restricted login. Every query
 * helper opens and closes its own connection on the current connect string. SqlTrace records the
 * SQL sent while it is alive through the runtime's single global trace sink.
 */
#include "tests/stdcost/account_set.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/com/registry.h"
#include "suite/setup/installer.h"
#include "tests/pg/pg_database.h"
#include "tests/pg/pg_roles.h"

namespace r7m::stdcost::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from`, such as
  // "\n" becoming "\\n", is not scanned again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

const fs::path kDbDir = R7M_SOURCE_DIR "/suite/db";
constexpr int kCostTypes[] = {1, 2, 3};

std::string ConnectStringOf(const std::string& path) {
  return "Provider=SQLite;Data Source=" + path;
}

// The installed template, removed when the test program ends.
struct TemplateFile {
  std::string path;
  ~TemplateFile() {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
  }
};

// Installs the suite database once per test program, with the result tables of
// every cost type the scenarios use.
const std::string& TemplatePath() {
  static std::once_flag once;
  static TemplateFile file;
  // call_once makes the install happen a single time even if AccountSets are built from several
  // threads. The static TemplateFile's destructor deletes the file when the program exits.
  std::call_once(once, [] {
    file.path =
        (fs::temp_directory_path() / ("r7m_stdcost_template_" + std::to_string(getpid()) + ".db"))
            .string();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.path + suffix);
    suite::setup::InstallSuiteDatabase(ConnectStringOf(file.path));
    auto cn = rt::data::Connection::Create();
    cn->Open(ConnectStringOf(file.path));
    // Id 1 is skipped here, so only 2 and 3 get tables through CreateCostTypeTables after the
    // install.
    for (int id : kCostTypes)
      if (id != 1) suite::setup::CreateCostTypeTables(*cn, id);
    cn->Close();
  });
  return file.path;
}

// A page copy through SQLite's backup interface: it sees what the write-ahead log
// holds and needs none of the provider's functions or collations.
void CopyDatabase(const std::string& from, const std::string& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  // Short-circuit: if the source cannot be opened, the destination is not opened and stays null.
  bool ok = sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_open(to.c_str(), &dst) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    // A step of -1 copies every page in one call. Only SQLITE_DONE counts as a finished copy.
    ok = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup) sqlite3_backup_finish(backup);
  }
  // Both handles are closed before any throw, including one left by a failed open. sqlite3_close
  // accepts null.
  sqlite3_close(src);
  sqlite3_close(dst);
  if (!ok) throw std::runtime_error("cannot copy the template account set to " + to);
}

std::vector<std::string> TableNames() {
  // Built once per process from the script files on disk. The order is schema.sql, then
  // components.sql, then each cost-type template table with the ids 1, 2 and 3 in turn.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    const std::regex create(R"(CREATE TABLE (\w+))");
    for (const char* file : {"schema.sql", "components.sql"}) {
      std::string script = ReadFile(kDbDir / file);
      for (std::sregex_iterator it(script.begin(), script.end(), create), end; it != end; ++it)
        result.push_back((*it)[1]);
    }
    // The cost types' own tables: the template's names with each installed id.
    const std::regex templ(R"(CREATE TABLE (\w+)_\{COSTTYPEID\})");
    std::string costtype = ReadFile(kDbDir / "costtype_tables.sql");
    for (std::sregex_iterator it(costtype.begin(), costtype.end(), templ), end; it != end; ++it)
      for (int id : kCostTypes) result.push_back(std::string((*it)[1]) + "_" + std::to_string(id));
    return result;
  }();
  return names;
}

bool OnPostgres() {
  const char* engine = std::getenv("R7M_TEST_ENGINE");
  // Requires both the engine request and a non-empty cluster connection text. Otherwise tests run
  // on SQLite.
  return engine != nullptr && std::string(engine) == "postgres" &&
         !rt::data::pg_testing::ClusterConnectionText().empty();
}

// Asked to run on PostgreSQL without a cluster to run on: every test is skipped
// rather than run on the embedded engine a second time.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* engine = std::getenv("R7M_TEST_ENGINE");
    // Only the case "PostgreSQL requested but unavailable" skips. With the variable unset, the
    // SQLite runs go ahead.
    if (engine != nullptr && std::string(engine) == "postgres" && !OnPostgres())
      GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  }
};

// Registered during static initialization, before RUN_ALL_TESTS. gtest takes ownership of the
// environment object.
[[maybe_unused]] ::testing::Environment* const kEngineEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

AccountSet::AccountSet() {
  if (OnPostgres()) {
    // server_database_ holds the shared_ptr, so the server database lasts as long as this
    // AccountSet.
    auto database = std::make_shared<rt::data::pg_testing::PgDatabase>();
    connect_string_ = database->ConnectionText();
    dbms_name_ = "PostgreSQL";
    server_database_ = database;
    // Install and cost-type tables are made with the owner's connect string. The switch to the
    // login below happens only afterwards.
    suite::setup::InstallSuiteDatabase(connect_string_);
    auto cn = rt::data::Connection::Create();
    cn->Open(connect_string_);
    for (int id : kCostTypes)
      if (id != 1) suite::setup::CreateCostTypeTables(*cn, id);
    cn->Close();
    // Installed by the owner, then worked in by a login that may only read and write
    // the suite's tables (R7M_TEST_PG_LOGIN, a login of the cluster with no rights).
    if (const char* login = std::getenv("R7M_TEST_PG_LOGIN"); login != nullptr && *login) {
      rt::data::odbc::testing::DrainPool();
      rt::data::pg_testing::GrantTableRights(*database, login, /*write=*/true);
      connect_string_ = rt::data::pg_testing::WithLogin(connect_string_, login);
    }
    // path_ stays empty on this branch, which is what makes the destructor remove nothing.
    return;
  }
  // The counter separates objects within one process, and the pid separates test programs running
  // at the same time.
  static std::atomic<int> counter{0};
  path_ = (fs::temp_directory_path() /
           ("r7m_stdcost_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".db"))
              .string();
  fs::remove(path_);
  CopyDatabase(TemplatePath(), path_);
  connect_string_ = ConnectStringOf(path_);
  dbms_name_ = "SQLite";
}

AccountSet::~AccountSet() {
  if (path_.empty()) return;
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix, ignored);
}

std::string AccountSet::Dsn(const std::string& language) const {
  // The connect string is enclosed in braces, since its own semicolons would otherwise read as
  // separators of the outer list.
  return "ConnectString={" + ConnectString() + "};DBMS Name=" + dbms_name_ +
         ";DBMS Version=1;UserName=admin;UserID=16394;LANGUAGE=" + language;
}

void AccountSet::Exec(const std::string& tsql) const {
  auto cn = rt::data::Connection::Create();
  cn->Open(ConnectString());
  cn->Execute(tsql);
  cn->Close();
}

std::vector<std::vector<rt::Variant>> AccountSet::Rows(const std::string& tsql) const {
  auto cn = rt::data::Connection::Create();
  cn->Open(ConnectString());
  cn->SetCursorLocation(rt::data::kUseClient);
  auto rs = cn->Execute(tsql);
  // Rows are copied out before the connection closes, so the result outlives it.
  std::vector<std::vector<rt::Variant>> rows = rs->Rows();
  cn->Close();
  return rows;
}

rt::Variant AccountSet::Value(const std::string& tsql) const {
  auto rows = Rows(tsql);
  // No row, or a row without columns, gives an empty Variant rather than throwing.
  if (rows.empty() || rows[0].empty()) return rt::Variant();
  return rows[0][0];
}

double AccountSet::Number(const std::string& tsql) const { return Value(tsql).ToDouble(); }

std::string AccountSet::Text(const std::string& tsql) const { return Shown(Value(tsql)); }

int32_t AccountSet::Count(const std::string& table_and_where) const {
  // The argument is the rest of the statement, for example Count("t_ICItem WHERE FErpclsID = 1").
  return Value("SELECT COUNT(*) FROM " + table_and_where).ToLong();
}

std::string AccountSet::Dump() const {
  std::string dump;
  for (const std::string& table : TableNames()) {
    std::vector<std::string> lines;
    std::vector<std::vector<rt::Variant>> rows;
    try {
      rows = Rows("SELECT * FROM " + table);
    } catch (const rt::ComError&) {
      dump += "[" + table + "] missing\n";
      continue;
    }
    for (const auto& row : rows) {
      std::string line;
      for (const rt::Variant& v : row) line += Shown(v) + "|";
      lines.push_back(line);
    }
    // Lines are sorted within each table, so row order does not matter. Shown drops the value's
    // type, so an integer 1 and the text "1" print the same.
    std::sort(lines.begin(), lines.end());
    dump += "[" + table + "]\n";
    for (const std::string& line : lines) dump += line + "\n";
  }
  return dump;
}

std::string Shown(const rt::Variant& value) {
  switch (value.Type()) {
    case rt::VarType::kNull:
      return "<null>";
    case rt::VarType::kEmpty:
      return "<empty>";
    case rt::VarType::kDate:
      // Dates and doubles go through the runtime's own text forms instead of ToString, and
      // decimals through Normalized.
      return rt::DateToText(value.ToDateSerial());
    case rt::VarType::kDouble:
      return rt::DoubleToText(value.ToDouble());
    case rt::VarType::kDecimal:
      return value.ToDecimal().Normalized().ToString();
    default:
      return value.ToString();
  }
}

SqlTrace::SqlTrace() {
  // The sink captures this, so a SqlTrace must stay in place while it is alive. Only one trace can
  // be active, since a second one replaces the sink.
  rt::data::SetTraceSink([this](const rt::data::TraceEvent& event) {
    sent_.push_back(event.sent);
    if (!event.error.empty()) errors_.push_back(event.error);
  });
}

// Clearing the sink stops later SQL from reaching a destroyed object.
SqlTrace::~SqlTrace() { rt::data::SetTraceSink(nullptr); }

std::vector<std::string> SqlTrace::Work() const {
  std::vector<std::string> work;
  for (const std::string& text : sent_) {
    // rfind at position 0 is a prefix test: isolation-level statements are left out of the work
    // list.
    if (text.rfind("SET TRANSACTION ISOLATION LEVEL", 0) == 0) continue;
    work.push_back(text);
  }
  return work;
}

std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Shows up to 40 bytes before the difference and 120 bytes in all. For example, a difference at
  // byte 100 shows bytes 60 to 179 of each text.
  size_t from = at > 40 ? at - 40 : 0;
  auto show = [](std::string text) {
    ReplaceAll(text, "\r", "\\r");
    ReplaceAll(text, "\n", "\\n");
    return text;
  };
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(got.size()) +
         "/" + std::to_string(want.size()) + "\n got: ..." + show(got.substr(from, 120)) +
         "\nwant: ..." + show(want.substr(from, 120));
}

std::shared_ptr<rt::lumo::Dictionary> Para(
    std::initializer_list<std::pair<const char*, rt::Variant>> pairs) {
  auto para = std::make_shared<rt::lumo::Dictionary>();
  for (const auto& [key, value] : pairs) para->SetValue(key, value);
  return para;
}

std::string LoaderText(const std::string& text, const std::string& language) {
  // Each call creates a new loader object. The loader's base name and language are set before
  // LoadString reads the text.
  rt::ObjectPtr loader = rt::CreateObject("R7RESLOADER.Loader");
  rt::Put(loader, "ResFileBaseName", rt::Variant("VqCost"));
  rt::Put(loader, "LanguageID", rt::Variant(language));
  return rt::Call(loader, "LoadString", {rt::Variant(text)}).ToString();
}

double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The result is today's local
  // date with no time part.
  return rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace r7m::stdcost::testing
