// The program on a PostgreSQL account set: a dry run of each writing command leaves
// every row as it was and reports what the real run then changes; the demo runs its
// whole cycle in an empty database with the steps and the requisition amounts of the
// embedded demo, and refuses a database that holds tables. Skips without a cluster
// (R7M_PG_CONNECT; ./dev test starts one).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fixture/pg_database.h"

namespace {

using Json = nlohmann::json;
namespace pg = rt::data::pg_testing;

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program (in `dir` when given); gives its exit status and stdout, and
// stderr in `err` when asked.
int Stdcost(const std::vector<std::string>& words, std::string* out, const std::string& dir = "",
            std::string* err = nullptr) {
  std::string command = Quote(std::string(R7M_BIN_DIR) + "/stdcost");
  for (const std::string& w : words) command += " " + Quote(w);
  const std::string err_file = dir.empty() ? "" : dir + "/stderr.txt";
  command +=
      " 2>" + (err_file.empty() ? std::string("/dev/null") : Quote(err_file)) + " </dev/null";
  if (!dir.empty()) command = "cd " + Quote(dir) + " && " + command;
  out->clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
  int status = pclose(pipe);
  if (err != nullptr && !err_file.empty()) {
    err->clear();
    if (FILE* f = std::fopen(err_file.c_str(), "r")) {
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) err->append(buf, n);
      std::fclose(f);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of its own, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("r7m_pgdemo_" + std::to_string(::getpid()) + "_" + std::to_string(++serial)))
                .string();
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The command lines the demo shows, without what names the account set.
std::vector<std::string> DemoCommands(const std::string& out, const std::string& where) {
  std::vector<std::string> commands;
  const std::string prefix = "$ stdcost " + where;
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
    size_t end = out.find('\n', at);
    commands.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
  }
  return commands;
}

// Numbers as whole ten-thousandths: the embedded engine computes in doubles
// (25357.8999999999), PostgreSQL in exact decimals (25357.9); both are the same cents.
Json InTenThousandths(const Json& value) {
  if (value.is_number_float()) return std::llround(value.get<double>() * 10000.0);
  if (value.is_number()) return value.get<int64_t>() * 10000;
  if (!value.is_structured()) return value;
  Json out = value;
  for (auto it = out.begin(); it != out.end(); ++it) *it = InTenThousandths(*it);
  return out;
}

// A requisition's entries by item and kind of balance (the order of the entries, and so
// their FIndex, follows the engine's plan: the library numbers them with IDENTITY in a
// SELECT INTO without ORDER BY), with the totals and the bill number.
Json ByItem(const Json& report) {
  const Json& requisition = report.at("requisition");
  Json entries = Json::object();
  for (Json entry : requisition.at("entries")) {
    std::string key = entry.at("itemId").dump() + "/" + entry.at("inventoryType").dump();
    entry.erase("index");
    entries[key] = InTenThousandths(entry);
  }
  return {{"billNo", requisition.at("billNo")},
          {"totals", InTenThousandths(requisition.at("totals"))},
          {"entries", entries}};
}

// Every row of every table of the database, sorted, read straight through ODBC.
std::string Content(const std::string& connection_text) {
  auto conn = pg::NativeConnection(connection_text);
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

// A connection that only reads (Mode=Read, as the program's read commands open
// theirs) is refused every write by the server, and its links are not shared with
// writing connections of the same process.
TEST(StdcostOnPostgresTest, AConnectionThatOnlyReadsIsRefusedEveryWrite) {
  R7M_REQUIRE_PG();
  pg::PgDatabase db;
  db.Open()->Execute("CREATE TABLE t (k INT)");
  db.Open()->Execute("INSERT INTO t VALUES (1)");
  auto reader = rt::data::Connection::Create();
  reader->Open(db.ConnectionText() + ";Mode=Read");
  EXPECT_EQ(reader->Execute("SELECT COUNT(*) FROM t")->FieldValue(rt::Variant(0)).ToLong(), 1);
  for (const char* write :
       {"INSERT INTO t VALUES (2)", "UPDATE t SET k = 3", "DELETE FROM t", "CREATE TABLE u (k INT)"}) {
    EXPECT_THROW(reader->Execute(write), rt::ComError) << write;
  }
  reader->Close();
  auto writer = db.Open();
  writer->Execute("INSERT INTO t VALUES (4)");
  EXPECT_EQ(writer->Execute("SELECT COUNT(*) FROM t")->FieldValue(rt::Variant(0)).ToLong(), 2);
}

// Every row of every table, by primary key (a table without one: by the whole row, as
// a multiset), read straight through ODBC: the slow exact comparison the change report
// stands in for.
struct KeyedTable {
  std::map<std::string, std::string> by_key;  // key -> row
  std::map<std::string, int64_t> rows;        // no key: row -> how many
};
std::map<std::string, KeyedTable> KeyedContent(const std::string& connection_text) {
  auto conn = pg::NativeConnection(connection_text);
  std::map<std::string, KeyedTable> content;
  auto tables = conn->Execute(
      "SELECT c.relname, (SELECT string_agg(quote_ident(a.attname), ',') FROM pg_index i "
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
      "WHERE i.indrelid = c.oid AND i.indisprimary) FROM pg_class c "
      "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r'",
      {}, true);
  for (const auto& t : tables.rows) {
    KeyedTable& table = content[t[0].text];
    const bool keyed = !t[1].null;
    // (A key of several columns is one value: the row of them.)
    auto rows = conn->Execute("SELECT " + (keyed ? "ROW(" + t[1].text + ")::text" : "NULL") +
                                  " AS k__, * FROM \"" + t[0].text + "\"",
                              {}, true);
    for (const auto& row : rows.rows) {
      std::string line;
      for (size_t i = 1; i < row.size(); ++i) line += (row[i].null ? "<null>" : row[i].text) + "\x1f";
      if (keyed) {
        table.by_key[row[0].text] = line;
      } else {
        ++table.rows[line];
      }
    }
  }
  return content;
}

using ChangeCounts = std::map<std::string, std::array<int64_t, 3>>;

ChangeCounts KeyedDifferences(const std::map<std::string, KeyedTable>& before,
                              const std::map<std::string, KeyedTable>& after) {
  ChangeCounts diff;
  for (const auto& [name, now] : after) {
    static const KeyedTable kNone;
    const KeyedTable& was = before.contains(name) ? before.at(name) : kNone;
    std::array<int64_t, 3> c{0, 0, 0};
    for (const auto& [key, row] : now.by_key) {
      auto found = was.by_key.find(key);
      if (found == was.by_key.end()) {
        ++c[0];
      } else if (found->second != row) {
        ++c[1];
      }
    }
    for (const auto& [key, row] : was.by_key) c[2] += now.by_key.contains(key) ? 0 : 1;
    for (const auto& [row, n] : now.rows) {
      auto found = was.rows.find(row);
      c[0] += std::max<int64_t>(0, n - (found == was.rows.end() ? 0 : found->second));
    }
    for (const auto& [row, n] : was.rows) {
      auto found = now.rows.find(row);
      c[2] += std::max<int64_t>(0, n - (found == now.rows.end() ? 0 : found->second));
    }
    if (c[0] + c[1] + c[2] > 0) diff[name] = c;
  }
  return diff;
}

ChangeCounts Reported(const Json& answer) {
  ChangeCounts counts;
  for (const Json& c : answer.at("changes")) {
    counts[c.at("table").get<std::string>()] = {c.at("inserted").get<int64_t>(),
                                                c.at("updated").get<int64_t>(),
                                                c.at("deleted").get<int64_t>()};
  }
  return counts;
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
      {"apply-request"},     {"close-period"},   {"set-period", "2011", "9", "--unclosed", "--yes"},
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

    auto keyed_before = KeyedContent(db.ConnectionText());
    ASSERT_EQ(Stdcost(words, &out), 0) << out;
    Json real = Json::parse(out);
    EXPECT_EQ(real.at("changes"), preview.at("changes"));
    EXPECT_NE(Content(db.ConnectionText()), before);
    EXPECT_EQ(Reported(real), KeyedDifferences(keyed_before, KeyedContent(db.ConnectionText())));
  }
}

TEST(StdcostOnPostgresTest, DemoRunsTheCycleAsOnTheEmbeddedEngineAndRefusesAUsedDatabase) {
  R7M_REQUIRE_PG();
  pg::PgDatabase db;
  TempDir server_dir, embedded_dir;
  std::string server_out, embedded_out, err;
  // A bare connection string: the demo makes the context around it.
  ASSERT_EQ(Stdcost({"--dsn", db.ConnectionText(), "demo"}, &server_out, server_dir.Path(), &err),
            0)
      << server_out << err;
  ASSERT_EQ(Stdcost({"demo"}, &embedded_out, embedded_dir.Path()), 0) << embedded_out;
  EXPECT_NE(server_out.find("The cycle is complete"), std::string::npos) << server_out;
  EXPECT_EQ(server_out.find(db.ConnectionText()), std::string::npos) << "the password is shown";
  EXPECT_TRUE(std::filesystem::exists(server_dir.Path() + "/stdcost-demo-requisition.html"));
  // The same steps, each completed.
  std::vector<std::string> commands = DemoCommands(server_out, "--dsn DSN");
  EXPECT_EQ(commands, DemoCommands(embedded_out, "--db stdcost-demo.db"));
  EXPECT_EQ(commands.size(), 11u) << server_out;

  // The requisition, read back, cent for cent.
  const std::string dsn = "ConnectString={" + db.ConnectionText() +
                          "};DBMS Name=PostgreSQL;DBMS Version=15;LANGUAGE=chs;UserName=admin;"
                          "UserID=16394;AcctType=GY";
  std::string server_report, embedded_report;
  ASSERT_EQ(Stdcost({"--json", "--dsn", dsn, "report", "requisition", "1"}, &server_report), 0)
      << server_report;
  ASSERT_EQ(Stdcost({"--json", "--db", "stdcost-demo.db", "report", "requisition", "1"},
                    &embedded_report, embedded_dir.Path()),
            0)
      << embedded_report;
  Json server = ByItem(Json::parse(server_report));
  ASSERT_FALSE(server.at("entries").empty()) << server_report;
  EXPECT_EQ(server, ByItem(Json::parse(embedded_report)));
  std::string period;
  ASSERT_EQ(Stdcost({"--json", "--dsn", dsn, "profile", "StdCost", "CurrentPeriod"}, &period), 0);
  EXPECT_EQ(Json::parse(period).at("value"), "10");

  // Run again: the database now holds tables, and the demo leaves it as it is.
  const std::string before = Content(db.ConnectionText());
  std::string again;
  EXPECT_EQ(Stdcost({"--dsn", db.ConnectionText(), "demo"}, &again, server_dir.Path(), &err), 1);
  EXPECT_NE(err.find("already holds"), std::string::npos) << err;
  EXPECT_EQ(again, "");
  EXPECT_EQ(Content(db.ConnectionText()), before);
}

}  // namespace
