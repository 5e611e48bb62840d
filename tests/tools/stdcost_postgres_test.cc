// The writing commands on a PostgreSQL account set: a dry run leaves every row as it
// was and reports what the real run then changes. Skips without a cluster
// (R7M_PG_CONNECT; ./dev test starts one).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/pg/pg_database.h"

namespace {

using Json = nlohmann::json;
namespace pg = rt::data::pg_testing;
namespace odbc = rt::data::odbc;

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program; gives its exit status and stdout.
int Stdcost(const std::vector<std::string>& words, std::string* out) {
  std::string command = Quote(std::string(R7M_BIN_DIR) + "/stdcost");
  for (const std::string& w : words) command += " " + Quote(w);
  command += " 2>/dev/null </dev/null";
  out->clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every row of every table of the database, sorted, read straight through ODBC.
std::string Content(const std::string& connection_text) {
  auto target =
      odbc::MapConnectionString(rt::data::ConnectionString::Parse(connection_text), "", "", {});
  auto conn = odbc::PhysicalConnection::Connect(target.odbc_text, target.secrets);
  std::string all;
  auto tables = conn->Execute(
      "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1", {}, true);
  for (const auto& t : tables.rows) {
    auto rows = conn->Execute("SELECT * FROM \"" + t[0].text + "\"", {}, true);
    std::vector<std::string> lines;
    for (const auto& row : rows.rows) {
      std::string line;
      for (const auto& cell : row) line += (cell.null ? "<null>" : cell.text) + "\x1f";
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    all += t[0].text + "\n";
    for (const std::string& line : lines) all += line + "\n";
  }
  return all;
}

TEST(StdcostOnPostgresTest, DryRunsChangeNothingAndForeseeTheRealRun) {
  R7M_REQUIRE_PG();
  pg::PgDatabase db;
  const std::string dsn = "ConnectString={" + db.ConnectionText() +
                          "};DBMS Name=PostgreSQL;DBMS Version=15;LANGUAGE=chs;UserName=admin;"
                          "UserID=16394;AcctType=GY";
  std::string out;
  ASSERT_EQ(Stdcost({"--dsn", dsn, "init", "--sample", "12"}, &out), 0) << out;

  const std::vector<std::vector<std::string>> commands = {
      {"update-ic-profile"}, {"start-std-cost"}, {"make-request", "CostTypeID=2"},
      {"apply-request"},     {"close-period"},   {"set-period", "2011", "9", "--unclosed"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    std::string before = Content(db.ConnectionText());
    std::vector<std::string> words = {"--json", "--dsn", dsn};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<std::string> dry = words;
    dry.push_back("--dry-run");
    ASSERT_EQ(Stdcost(dry, &out), 0) << out;
    Json preview = Json::parse(out);
    EXPECT_EQ(Content(db.ConnectionText()), before) << "the dry run left rows behind";
    ASSERT_TRUE(preview.at("changes").is_array()) << out;
    EXPECT_FALSE(preview.at("changes").empty());

    ASSERT_EQ(Stdcost(words, &out), 0) << out;
    Json real = Json::parse(out);
    EXPECT_EQ(real.at("changes"), preview.at("changes"));
    EXPECT_NE(Content(db.ConnectionText()), before);
  }
}

}  // namespace
