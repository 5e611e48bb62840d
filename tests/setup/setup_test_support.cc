/*
 * Test helpers that give each test its own SQLite database file, fingerprint a database's content
 * and run the stdcost program. TempDatabase builds its path from the running test's name, the
 * caller's name and the process id, and deletes that file and SQLite's side files at both ends of
 * its life. SuiteTables lists table names from the embedded scripts, and DatabaseDigest reads each
 * of those tables into one text line per table. Two databases with the same rows therefore give
 * the same digest. RunStdcost builds a shell command, captures stdout through a pipe and stderr
 * through a temporary file, and returns the exit status.
 */
#include "tests/setup/setup_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/com/error.h"
#include "suite/setup/scripts.h"

namespace suite::setup::testing {

TempDatabase::TempDatabase(const std::string& name) {
  // current_test_info is null outside a running test, for example in SetUpTestSuite, and then
  // "setup" stands in as the name part.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "setup";
  // Parameterized gtest names contain '/', which would otherwise split the file name into folders.
  for (char& c : test)
    if (c == '/') c = '_';
  // The process id keeps apart test programs that ctest runs at the same time: a
  // suite-wide account set has no test name to tell it apart.
  path_ = ::testing::TempDir() + "r7m_setup_" + test + "_" + name + "_" +
          std::to_string(::getpid()) + ".db";
  // Clears a leftover file from an earlier run with the same name and pid, so each object starts
  // with no database. This overload throws if the removal fails.
  std::filesystem::remove(path_);
}

// The error_code overloads keep a destructor from throwing. The three suffixes are SQLite's
// rollback-journal and write-ahead-log side files.
TempDatabase::~TempDatabase() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::filesystem::remove(path_ + "-journal", ignored);
  std::filesystem::remove(path_ + "-wal", ignored);
  std::filesystem::remove(path_ + "-shm", ignored);
}

std::shared_ptr<rt::data::Connection> TempDatabase::Open() const {
  auto connection = rt::data::Connection::Create();
  // Set before Open, so the client cursor location is in place for every recordset this connection
  // returns.
  connection->SetCursorLocation(rt::data::kUseClient);
  connection->Open(ConnectionString());
  return connection;
}

// Order is the schema's tables, then the components' tables, then the cost-type template's tables
// once per id in the order given. For example, id 2 turns
// StdCost_CostCalResultMatCost_{COSTTYPEID} into StdCost_CostCalResultMatCost_2.
std::vector<std::string> SuiteTables(const std::vector<int32_t>& cost_types) {
  std::vector<std::string> tables = CreatedTables(ScriptText(Script::kSchema));
  for (const std::string& t : CreatedTables(ScriptText(Script::kComponents))) tables.push_back(t);
  for (int32_t id : cost_types) {
    for (const std::string& t : CreatedTables(ScriptText(Script::kCostTypeTables)))
      tables.push_back(ReplaceAll(t, "{COSTTYPEID}", std::to_string(id)));
  }
  return tables;
}

namespace {

// Each byte is xored in and then multiplied by the prime. Passing an earlier result as h continues
// that hash, which is how DatabaseDigest chains a table's rows.
uint64_t Fnv1a(const std::string& text, uint64_t h = 1469598103934665603ULL) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string ValueText(const rt::Variant& v) {
  if (v.IsNull()) return "N";
  if (v.IsEmpty()) return "E";
  // The numeric type code comes before the text, so an integer 1 and the string "1" hash
  // differently.
  return std::to_string(static_cast<int>(v.Type())) + ":" + v.ToString();
}

}  // namespace

std::string DatabaseDigest(rt::data::Connection& connection,
                           const std::vector<std::string>& tables) {
  std::ostringstream out;
  for (const std::string& table : tables) {
    std::shared_ptr<rt::data::Recordset> rs;
    try {
      // A failing SELECT is taken as a missing table. It is recorded as such instead of aborting
      // the digest.
      rs = connection.Execute("SELECT * FROM " + table);
    } catch (const rt::ComError&) {
      out << table << "=missing\n";
      continue;
    }
    std::vector<std::string> rows;
    for (const auto& row : rs->Rows()) {
      std::string line;
      for (const auto& v : row) line += ValueText(v) + "|";
      rows.push_back(std::move(line));
    }
    // Sorting makes the digest independent of the order in which the engine returns rows.
    std::sort(rows.begin(), rows.end());
    // Starting from the table name's hash means two tables with identical rows still hash
    // differently.
    uint64_t h = Fnv1a(table);
    for (const auto& r : rows) h = Fnv1a(r + "\n", h);
    // The row count is printed in decimal and the hash in hex. std::dec restores decimal for the
    // next table's count.
    out << table << "=" << rows.size() << ":" << std::hex << h << std::dec << "\n";
  }
  return out.str();
}

int RunStdcost(const std::vector<std::string>& args, std::string* out, std::string* err) {
  // One file per test process: ctest runs several test programs at once.
  std::string err_path =
      ::testing::TempDir() + "r7m_setup_stderr_" + std::to_string(::getpid()) + ".txt";
  std::string command = std::string(R7M_BIN_DIR) + "/stdcost";
  for (const std::string& a : args) {
    std::string quoted = "'";
    // Each argument is wrapped in single quotes, and each embedded quote becomes '\'' (close,
    // escaped quote, reopen). For example, it's becomes 'it'\''s'.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>" + err_path;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, -1 comes back with out and err left untouched.
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  // pclose waits for the program to end, so the stderr file is complete by the time it is read
  // below.
  int status = pclose(pipe);
  if (out) *out = text;
  if (err) {
    std::ifstream in(err_path);
    std::stringstream ss;
    ss << in.rdbuf();
    *err = ss.str();
  }
  std::remove(err_path.c_str());
  // A program ended by a signal, rather than by exiting, also reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace suite::setup::testing
