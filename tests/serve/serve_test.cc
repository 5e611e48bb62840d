// stdcost serve as its clients meet it: a real server process on 127.0.0.1 (a port the
// system picks) answering a real HTTP client, on copies of one sample account set.
// Hostile requests are refused with the right answer and change nothing; concurrent
// clients get requisitions of their own; a full queue answers 503; SIGTERM lets the
// calls in flight finish; a Python client of the standard library does a whole cycle
// over HTTPS and leaves the rows the program leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <latch>
#include <vector>

#include "runtime/data/ado.h"
#include "tests/fixture/pg_database.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kWriteToken[] = "w-7c1e0a55d4b3f2e1a9c8b7d6e5f4a3b2";
constexpr char kReadToken[] = "r-0f9e8d7c6b5a49382716f5e4d3c2b1a0";

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int exit_code = -1;
  std::string out;
};

// Runs a shell command line in `folder`; stdout kept, stderr to `folder`/stderr.txt.
Outcome Shell(const fs::path& folder, const std::string& line) {
  std::string command = "cd " + Quote(folder.string()) + " && " + line;
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Stdcost() { return Quote(std::string(R7M_BIN_DIR) + "/stdcost"); }

Outcome Program(const fs::path& folder, const std::vector<std::string>& words,
                const std::string& input = "") {
  std::string line = (input.empty() ? "" : "printf %s " + Quote(input) + " | ") + Stdcost();
  for (const std::string& w : words) line += " " + Quote(w);
  line += " 2>stderr.txt" + std::string(input.empty() ? " </dev/null" : "");
  return Shell(folder, line);
}

std::string HashOf(const std::string& token) {
  Outcome run = Program(fs::temp_directory_path(), {"serve", "--hash-token"}, token);
  EXPECT_EQ(run.exit_code, 0);
  while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
  return run.out;
}

// Every row of every table of an SQLite file, in rowid order, as text.
using Content = std::map<std::string, std::map<int64_t, std::string>>;

Content ReadContent(const fs::path& file) {
  Content content;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
  while (sqlite3_step(list) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  }
  sqlite3_finalize(list);
  for (const std::string& table : tables) {
    sqlite3_stmt* rows = nullptr;
    std::string sql = "SELECT rowid, * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) continue;
    auto& out = content[table];
    while (sqlite3_step(rows) == SQLITE_ROW) {
      std::string row;
      for (int i = 1; i < sqlite3_column_count(rows); ++i) {
        if (sqlite3_column_type(rows, i) != SQLITE_NULL) {
          row.append(reinterpret_cast<const char*>(sqlite3_column_blob(rows, i)),
                     static_cast<size_t>(sqlite3_column_bytes(rows, i)));
        }
        row += '\x1f';
      }
      out[sqlite3_column_int64(rows, 0)] = row;
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return content;
}

// The tables whose rows differ between two contents.
std::vector<std::string> DifferentTables(const Content& a, const Content& b) {
  std::set<std::string> names;
  for (const auto& [t, rows] : a) names.insert(t);
  for (const auto& [t, rows] : b) names.insert(t);
  std::vector<std::string> differ;
  for (const std::string& t : names) {
    if (t.rfind("sqlite_", 0) == 0) continue;
    auto x = a.find(t), y = b.find(t);
    if (x == a.end() || y == b.end() || x->second != y->second) differ.push_back(t);
  }
  return differ;
}

// A `stdcost serve` child process; killed when the test ends without stopping it.
class Server {
 public:
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the server in `folder` and waits for its listening line. False when it
  // exits instead; Log() then says why.
  bool Start(const fs::path& folder, const fs::path& config,
             const std::string& listen = "127.0.0.1:0", const std::string& kill_at = "") {
    log_ = folder / "serve.log";
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(out[0]);
      dup2(out[1], 1);
      FILE* err = std::fopen(log_.c_str(), "w");
      if (err != nullptr) dup2(fileno(err), 2);
      if (chdir(folder.c_str()) != 0) _exit(127);
      // The data layer's fault hook: the process dies at that statement.
      if (!kill_at.empty()) setenv("R7M_TEST_KILL_AT", kill_at.c_str(), 1);
      std::string bin = std::string(R7M_BIN_DIR) + "/stdcost";
      execl(bin.c_str(), bin.c_str(), "serve", "--config", config.c_str(), "--listen",
            listen.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
    close(out[0]);
    const std::string marker = "listening on ";
    size_t at = text.find(marker);
    if (at == std::string::npos) {
      Wait();
      return false;
    }
    https_ = text.compare(at + marker.size(), 8, "https://") == 0;
    port_ = std::stoi(text.substr(text.rfind(':') + 1));
    return true;
  }

  // Waits (at most a minute) for the process to end; its exit status, -1 when it
  // did not end or ended by a signal.
  int Wait() {
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
  void Signal(int number) { kill(pid_, number); }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    client.set_connection_timeout(5, 0);
    return client;
  }
  int Port() const { return port_; }
  std::string Log() const { return ReadFile(log_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool https_ = false;
  fs::path log_;
};

httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// One folder per test with a copy of a sample account set, made once with
// update-ic-profile and start-std-cost run, and the server's configuration.
class ServeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("stdcost-serve-" + std::to_string(getpid())));
    fs::create_directories(*root_);
    for (auto words :
         std::vector<std::vector<std::string>>{{"--db", "sample.db", "init", "--sample", "14"},
                                               {"--db", "sample.db", "update-ic-profile"},
                                               {"--db", "sample.db", "start-std-cost"}}) {
      Outcome run = Program(*root_, words);
      ASSERT_EQ(run.exit_code, 0) << run.out << ReadFile(*root_ / "stderr.txt");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*root_ / "sample.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    write_hash_ = new std::string(HashOf(kWriteToken));
    read_hash_ = new std::string(HashOf(kReadToken));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*root_, ignored);
    delete root_;
    delete write_hash_;
    delete read_hash_;
  }

  void SetUp() override {
    dir_ = *root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    fs::copy_file(*root_ / "sample.db", dir_ / "acct.db", fs::copy_options::overwrite_existing);
  }

  // The configuration: account set "acct" (a bare connection string), a writing
  // user "admin" and a reading user "viewer".
  Json BaseConfig() const {
    return Json{
        {"listen", "127.0.0.1:0"},
        {"accounts",
         {{"acct", {{"dsn", "Provider=SQLite;Data Source=" + (dir_ / "acct.db").string()}}}}},
        {"users",
         {{{"token_sha256", *write_hash_},
           {"name", "admin"},
           {"id", 16394},
           {"role", "write"},
           {"lang", "chs"}},
          {{"token_sha256", *read_hash_},
           {"name", "viewer"},
           {"id", 16395},
           {"role", "read"},
           {"lang", "en"}}}},
        {"limits", {{"workers", 4}, {"queue", 16}, {"max_body_bytes", 65536}}}};
  }
  fs::path WriteConfig(const Json& config, mode_t mode = 0600) const {
    fs::path path = dir_ / "serve.json";
    std::ofstream(path) << config.dump(2);
    chmod(path.c_str(), mode);
    return path;
  }
  void StartServer(const Json& config) {
    ASSERT_TRUE(server_.Start(dir_, WriteConfig(config))) << server_.Log();
  }

  // A JSON-RPC call's whole response.
  Json Rpc(const std::string& token, const std::string& method, const Json& params,
           int* http_status = nullptr) {
    Json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
    auto res = server_.Client().Post("/v1/accounts/acct/rpc", Bearer(token), request.dump(),
                                     "application/json");
    if (!res) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(res.error());
      return Json();
    }
    if (http_status != nullptr) *http_status = res->status;
    return Json::parse(res->body, nullptr, false);
  }

  Content Now() const { return ReadContent(dir_ / "acct.db"); }

  static fs::path* root_;
  static std::string* write_hash_;
  static std::string* read_hash_;
  fs::path dir_;
  Server server_;
};

fs::path* ServeTest::root_ = nullptr;
std::string* ServeTest::write_hash_ = nullptr;
std::string* ServeTest::read_hash_ = nullptr;

TEST(ServeHashTokenTest, PrintsTheSha256OfStandardInputWithoutItsLineEnd) {
  const fs::path tmp = fs::temp_directory_path();
  EXPECT_EQ(Program(tmp, {"serve", "--hash-token"}, "abc\n").out,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
  EXPECT_EQ(Program(tmp, {"serve", "--hash-token"}).exit_code, 2);  // nothing on stdin
  EXPECT_EQ(Program(tmp, {"serve", "--hash-token", "--config", "x"}).exit_code, 2);
}

TEST_F(ServeTest, RefusesConfigurationsThatAreUnsafeOrWrong) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    mode_t mode;
    std::string listen;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"readable by the group", [](Json&) {}, 0640, "127.0.0.1:0", "chmod 600"},
      {"readable by others", [](Json&) {}, 0604, "127.0.0.1:0", "chmod 600"},
      {"plain HTTP beyond the loopback", [](Json&) {}, 0600, "192.0.2.1:0", "beyond the loopback"},
      {"a hash that is no SHA-256", [](Json& c) { c["users"][0]["token_sha256"] = "abc"; }, 0600,
       "127.0.0.1:0", "64 hexadecimal digits"},
      {"a misspelt limit", [](Json& c) { c["limits"]["worker"] = 2; }, 0600, "127.0.0.1:0",
       "unknown key \"worker\""},
      {"a role of its own", [](Json& c) { c["users"][1]["role"] = "admin"; }, 0600, "127.0.0.1:0",
       "read or write"},
      {"a user's account set that is not configured",
       [](Json& c) { c["users"][1]["accounts"] = {"other"}; }, 0600, "127.0.0.1:0", "lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json config = BaseConfig();
    c.change(config);
    Server server;
    EXPECT_FALSE(server.Start(dir_, WriteConfig(config, c.mode), c.listen));
    const std::string log = server.Log();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("Data Source"), std::string::npos) << "the dsn reached the log";
  }
  // Told explicitly, the same address passes the check (and only fails to bind,
  // being no address of this machine).
  Json config = BaseConfig();
  config["allow_plain_http_beyond_loopback"] = true;
  Server server;
  EXPECT_FALSE(server.Start(dir_, WriteConfig(config), "192.0.2.1:0"));
  EXPECT_NE(server.Log().find("cannot listen"), std::string::npos) << server.Log();
}

TEST_F(ServeTest, CallsTheMembersWithTheServersContext) {
  StartServer(BaseConfig());
  // A reading user's call; the context comes back as it went in.
  Json answer = Rpc(kReadToken, "CPeriodic.CheckIsEoPCostVarClosing", {"@dsn"});
  EXPECT_EQ(answer.at("result"), (Json{{"result", false}, {"byref", {"@dsn"}}})) << answer;
  EXPECT_EQ(answer.at("id"), 1);

  answer =
      Rpc(kReadToken, "CMStdCostPublic.GetSystemProfile", {"@dsn", "StdCost", "CurrentPeriod"});
  EXPECT_EQ(answer.at("result").at("result"), "9") << answer;

  // A raised error carries the error object in its data, nothing committed.
  Content before = Now();
  answer =
      Rpc(kWriteToken, "CMStdCostPublic.UpdateEffectRequestData", {"@dsn", {{"InterID", 999}}});
  ASSERT_TRUE(answer.contains("error")) << answer;
  EXPECT_EQ(answer["error"]["code"], -32000);
  const Json& data = answer["error"]["data"];
  EXPECT_EQ(data.at("number"), 5);
  EXPECT_NE(data.at("description").get<std::string>().find("999"), std::string::npos);
  for (const char* key : {"source", "helpFile", "helpContext"}) EXPECT_TRUE(data.contains(key));
  EXPECT_TRUE(Now() == before);

  // A batch: answers in order, none for the notification, the bad entry refused
  // alone.
  Json batch = Json::array({
      {{"jsonrpc", "2.0"},
       {"id", "a"},
       {"method", "CPeriodic.CheckIsEoPCostVarClosing"},
       {"params", {"@dsn"}}},
      {{"jsonrpc", "2.0"}, {"method", "CPeriodic.CheckIsEoPCostVarClosing"}, {"params", {"@dsn"}}},
      {{"jsonrpc", "2.0"}, {"id", "c"}, {"method", "CPeriodic.Nothing"}, {"params", {"@dsn"}}},
  });
  auto res = server_.Client().Post("/v1/accounts/acct/rpc", Bearer(kReadToken), batch.dump(),
                                   "application/json");
  ASSERT_TRUE(res);
  Json answers = Json::parse(res->body);
  ASSERT_EQ(answers.size(), 2u) << answers;
  EXPECT_EQ(answers[0]["id"], "a");
  EXPECT_EQ(answers[0]["result"]["result"], false);
  EXPECT_EQ(answers[1]["id"], "c");
  EXPECT_EQ(answers[1]["error"]["code"], -32601);

  // Every call is one line of the log, with no token and no connection text.
  const std::string log = server_.Log();
  EXPECT_NE(log.find("\"method\": \"CPeriodic.CheckIsEoPCostVarClosing\", \"account\": \"acct\", "
                     "\"user\": \"viewer\", \"outcome\": \"ok\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kReadToken), std::string::npos);
  EXPECT_EQ(log.find("acct.db"), std::string::npos);
}

TEST_F(ServeTest, RefusesHostileRequestsChangingNothing) {
  StartServer(BaseConfig());
  Content before = Now();
  auto call = [](const char* method, Json params) {
    return Json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}.dump();
  };
  struct Case {
    const char* what;
    std::string token;
    std::string path;
    std::string body;
    int status;
    int code;  // the JSON-RPC error code, 0 for none
  };
  const std::string rpc = "/v1/accounts/acct/rpc";
  const std::vector<Case> cases = {
      {"no token", "", rpc, call("CPeriodic.ClosePeriod", {"@dsn"}), 401, -32001},
      {"a wrong token", "w-guessed", rpc, call("CPeriodic.ClosePeriod", {"@dsn"}), 401, -32001},
      {"an account set that does not exist", kWriteToken, "/v1/accounts/other/rpc",
       call("CPeriodic.ClosePeriod", {"@dsn"}), 404, -32004},
      {"text that is not JSON", kWriteToken, rpc, "{\"jsonrpc\": \"2.0\", \"method\"", 200, -32700},
      {"a call that is no object", kWriteToken, rpc, "5", 200, -32600},
      {"an empty batch", kWriteToken, rpc, "[]", 200, -32600},
      {"no jsonrpc member", kWriteToken, rpc,
       R"({"id": 1, "method": "CPeriodic.ClosePeriod", "params": ["@dsn"]})", 200, -32600},
      {"another component", kWriteToken, rpc, call("Lumo.Dictionary.Add", {"@dsn"}), 200, -32601},
      {"a private step", kWriteToken, rpc, call("CPeriodic.CopyStandardData", {"@dsn"}), 200,
       -32601},
      {"a member of no class", kWriteToken, rpc, call("ClosePeriod", {"@dsn"}), 200, -32601},
      {"a text where a number goes", kWriteToken, rpc,
       call("CPeriodic.SetCurrentPeriod", {"@dsn", "2011", 8}), 200, -32602},
      {"too many parameters", kWriteToken, rpc, call("CPeriodic.ClosePeriod", {"@dsn", 1}), 200,
       -32602},
      {"parameters by name", kWriteToken, rpc,
       R"({"jsonrpc": "2.0", "id": 1, "method": "CPeriodic.ClosePeriod", "params": {"sDsn": "@dsn"}})",
       200, -32602},
      {"a context of the caller's", kWriteToken, rpc,
       call("CPeriodic.ClosePeriod",
            {"ConnectString={Provider=SQLite;Data Source=/tmp/x.db};UserName=admin"}),
       200, -32602},
      {"a connection string inside dctPara", kWriteToken, rpc,
       call("CMStdCostPublic.MakeStdCostEffectRequest",
            {"@dsn", {{"CostTypeID", 2}, {"BillNo", "Provider=SQLite; Data Source=/tmp/x.db"}}}),
       200, -32602},
      {"a bad date marker", kWriteToken, rpc,
       call("CMStdCostPublic.MakeStdCostEffectRequest",
            {"@dsn", {{"CostTypeID", 2}, {"DatBegin", {{"$date", "2011-13-45"}}}}}),
       200, -32602},
      {"a reading user calling a writing member", kReadToken, rpc,
       call("CPeriodic.ClosePeriod", {"@dsn"}), 200, -32003},
      {"a body beyond the limit", kWriteToken, rpc,
       call("CMStdCostPublic.GetSystemProfile", {"@dsn", std::string(70000, 'x'), "k"}), 413, 0},
      {"parameters nested thirty thousand deep", kWriteToken, rpc,
       R"({"jsonrpc": "2.0", "id": 1, "method": "CPeriodic.ClosePeriod", "params": ["@dsn", )" +
           std::string(30000, '[') + std::string(30000, ']') + "]}",
       200, -32600},
      {"a path that is none", kWriteToken, "/v1/accounts/acct/sql", "{}", 404, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Headers headers;
    if (!c.token.empty()) headers = Bearer(c.token);
    auto res = server_.Client().Post(c.path, headers, c.body, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.code != 0) {
      Json answer = Json::parse(res->body, nullptr, false);
      ASSERT_TRUE(answer.is_object()) << res->body;
      EXPECT_EQ(answer["error"]["code"], c.code) << res->body;
    }
  }
  EXPECT_TRUE(Now() == before) << "a refused request changed the account set";
  // And the server keeps serving.
  auto health = server_.Client().Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(Json::parse(health->body), (Json{{"status", "ok"}, {"accounts", {{"acct", "ok"}}}}));
  Json answer = Rpc(kWriteToken, "CPeriodic.CheckIsEoPCostVarClosing", {"@dsn"});
  EXPECT_EQ(answer["result"]["result"], false) << answer;
  const std::string log = server_.Log();
  EXPECT_EQ(log.find(kWriteToken), std::string::npos);
  EXPECT_EQ(log.find("/tmp/x.db"), std::string::npos);
}

TEST_F(ServeTest, ConcurrentClientsMakeRequisitionsOfTheirOwn) {
  StartServer(BaseConfig());
  constexpr int kClients = 6, kEach = 3;
  std::vector<std::vector<Json>> made(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client = server_.Client();
      for (int i = 0; i < kEach; ++i) {
        Json request = {{"jsonrpc", "2.0"},
                        {"id", i},
                        {"method", "CMStdCostPublic.MakeStdCostEffectRequest"},
                        {"params", {"@dsn", {{"CostTypeID", 2}}}}};
        auto res = client.Post("/v1/accounts/acct/rpc", Bearer(kWriteToken), request.dump(),
                               "application/json");
        made[c].push_back(res ? Json::parse(res->body, nullptr, false) : Json());
      }
    });
  }
  for (std::thread& t : clients) t.join();
  std::set<int> ids;
  std::set<std::string> bills;
  for (const auto& answers : made) {
    for (const Json& answer : answers) {
      ASSERT_TRUE(answer.contains("result")) << answer;
      EXPECT_EQ(answer["result"]["result"], true);
      const Json& para = answer["result"]["byref"][1];
      ids.insert(para.at("InterID").get<int>());
      bills.insert(para.at("BillNo").get<std::string>());
    }
  }
  EXPECT_EQ(ids.size(), size_t{kClients * kEach});
  EXPECT_EQ(bills.size(), size_t{kClients * kEach});

  // The list and the report pages show what was made.
  httplib::Client client = server_.Client();
  auto list = client.Get("/v1/accounts/acct/requisitions", Bearer(kReadToken));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  Json rows = Json::parse(list->body);
  ASSERT_EQ(rows.size(), ids.size());
  for (const Json& row : rows) {
    EXPECT_TRUE(ids.count(row.at("interId").get<int>()));
    EXPECT_TRUE(bills.count(row.at("billNo").get<std::string>()));
  }
  const int id = *ids.begin();
  auto one = client.Get("/v1/accounts/acct/requisitions/" + std::to_string(id), Bearer(kReadToken));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 200);
  Outcome report =
      Program(dir_, {"--db", "acct.db", "--json", "report", "requisition", std::to_string(id)});
  EXPECT_EQ(Json::parse(one->body), Json::parse(report.out).at("requisition"));
  auto page = client.Get("/v1/accounts/acct/requisitions/" + std::to_string(id) + ".html",
                         Bearer(kReadToken));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<svg"), std::string::npos);
  EXPECT_EQ(client.Get("/v1/accounts/acct/requisitions/99999", Bearer(kReadToken))->status, 404);
  EXPECT_EQ(client.Get("/v1/accounts/acct/requisitions")->status, 401);

  auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("stdcost_calls_total{method=\"CMStdCostPublic."
                               "MakeStdCostEffectRequest\",outcome=\"ok\"} 18"),
            std::string::npos)
      << metrics->body;
  EXPECT_NE(metrics->body.find("stdcost_pool_workers 4"), std::string::npos);
}

// Holds the account set's write lock, as another writer would: calls that write
// wait on it (the engine's busy time-out) until it is let go.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& file) {
    sqlite3_open(file.c_str(), &db_);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() { Release(); }
  void Release() {
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The value of a gauge of /metrics, or -1.
int Gauge(Server& server, const std::string& name) {
  auto res = server.Client().Get("/metrics");
  if (!res) return -1;
  size_t at = res->body.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stoi(res->body.substr(at + name.size() + 2));
}

bool WaitForGauge(Server& server, const std::string& name, int value) {
  for (int i = 0; i < 300; ++i) {
    if (Gauge(server, name) == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(ServeTest, AFullQueueAnswers503AndSigtermLetsCallsInFlightFinish) {
  Json config = BaseConfig();
  config["limits"] = {{"workers", 1}, {"queue", 1}, {"retry_after_seconds", 2}};
  StartServer(config);
  WriteLock lock(dir_ / "acct.db");
  // One call runs (waiting for the lock), one waits for the worker.
  std::vector<Json> answers(2);
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&, i] {
      answers[i] = Rpc(kWriteToken, "CMStdCostPublic.MakeStdCostEffectRequest",
                       {"@dsn", {{"CostTypeID", 2}}});
    });
    ASSERT_TRUE(
        WaitForGauge(server_, i == 0 ? "stdcost_calls_in_flight" : "stdcost_requests_waiting", 1));
  }
  // A third finds the queue full.
  auto res = server_.Client().Post(
      "/v1/accounts/acct/rpc", Bearer(kWriteToken),
      R"({"jsonrpc": "2.0", "id": 3, "method": "CPeriodic.CheckIsEoPCostVarClosing", "params": ["@dsn"]})",
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->get_header_value("Retry-After"), "2");

  // SIGTERM: no new connection is taken, the two calls finish and commit.
  server_.Signal(SIGTERM);
  bool refused = false;
  for (int i = 0; i < 300 && !refused; ++i) {
    httplib::Client probe("127.0.0.1", server_.Port());
    probe.set_connection_timeout(1, 0);
    refused = !probe.Get("/health");
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refused) << "still accepting after SIGTERM";
  lock.Release();
  for (std::thread& t : callers) t.join();
  for (const Json& answer : answers) {
    ASSERT_TRUE(answer.contains("result")) << answer;
    EXPECT_EQ(answer["result"]["result"], true);
  }
  EXPECT_EQ(server_.Wait(), 0) << server_.Log();
  sqlite3* db = nullptr;
  sqlite3_open((dir_ / "acct.db").c_str(), &db);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM StdCost_EffectRequisition", -1, &count, nullptr);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 2);
  sqlite3_finalize(count);
  sqlite3_close(db);
}

// A TCP connection that sends part of a request and then nothing, as a slow or
// hostile client does.
class RawClient {
 public:
  RawClient(int port, const std::string& text) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  ~RawClient() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // True when the server ends the connection (within half a minute).
  bool ClosedByServer() {
    timeval wait{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buf[512];
    for (int i = 0; i < 100; ++i) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

TEST_F(ServeTest, SlowClientsHoldNoWorkerAndAreCutOff) {
  Json config = BaseConfig();
  config["limits"] = {{"workers", 1}, {"connections", 4}, {"read_timeout_ms", 1000}};
  StartServer(config);
  RawClient body(server_.Port(),
                 "POST /v1/accounts/acct/rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                     std::string(kWriteToken) + "\r\nContent-Length: 200\r\n\r\n{\"jsonrpc\"");
  RawClient headers(server_.Port(), "GET /health HTTP/1.1\r\nHost: x\r\nAccept: te");
  // The one worker is free for others while the two wait for their bytes.
  Json answer = Rpc(kWriteToken, "CPeriodic.CheckIsEoPCostVarClosing", {"@dsn"});
  EXPECT_EQ(answer["result"]["result"], false) << answer;
  EXPECT_TRUE(body.ClosedByServer());
  EXPECT_TRUE(headers.ClosedByServer());
  EXPECT_EQ(Gauge(server_, "stdcost_calls_in_flight"), 0);
}

TEST_F(ServeTest, ConnectionsBeyondTheThreadsAndTheBacklogAre503) {
  Json config = BaseConfig();
  config["limits"] = {{"connections", 1}, {"read_timeout_ms", 20000}};
  StartServer(config);
  // The only connection thread waits for the rest of a request; one more connection
  // may wait for it.
  RawClient holder(server_.Port(), "GET /health HTTP/1.1\r\nHost: x\r\n");
  RawClient waiting(server_.Port(), "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  int status = 0;
  std::string retry_after;
  for (int i = 0; i < 100 && status != 503; ++i) {
    auto res = server_.Client().Get("/health");
    if (res) {
      status = res->status;
      retry_after = res->get_header_value("Retry-After");
    }
    if (status != 503) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 503);
  EXPECT_EQ(retry_after, "1");
  holder.Close();
  waiting.Close();
  for (int i = 0; i < 200 && status != 200; ++i) {
    auto res = server_.Client().Get("/health");
    status = res ? res->status : 0;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200) << "the server did not recover";
}

TEST_F(ServeTest, ClientsConnectingAllAtOnceAreEachAnswered) {
  // Well within the connection threads and their backlog, but more connections than a
  // listening socket's short backlog holds when they arrive together.
  constexpr int kClients = 48;
  Json config = BaseConfig();
  config["limits"] = {{"connections", kClients}};
  StartServer(config);
  std::atomic<bool> go{false};
  std::vector<std::string> outcomes(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client = server_.Client();
      while (!go) std::this_thread::yield();
      auto res = client.Post(
          "/v1/accounts/acct/rpc", Bearer(kReadToken),
          R"({"jsonrpc": "2.0", "id": 1, "method": "CPeriodic.CheckIsEoPCostVarClosing", "params": ["@dsn"]})",
          "application/json");
      outcomes[c] = res ? std::to_string(res->status) : httplib::to_string(res.error());
    });
  }
  go = true;
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(outcomes, std::vector<std::string>(kClients, "200"));
}

TEST_F(ServeTest, AServerKilledMidCallLeavesTheCallUndone) {
  Content before = Now();
  // Killed at its twentieth statement, well inside the close of the period.
  ASSERT_TRUE(server_.Start(dir_, WriteConfig(BaseConfig()), "127.0.0.1:0", "20")) << server_.Log();
  auto res = server_.Client().Post(
      "/v1/accounts/acct/rpc", Bearer(kWriteToken),
      R"({"jsonrpc": "2.0", "id": 1, "method": "CPeriodic.ClosePeriod", "params": ["@dsn"]})",
      "application/json");
  EXPECT_FALSE(res) << "the call was answered: " << res->body;
  EXPECT_EQ(server_.Wait(), 86);  // the hook's exit, as sudden as a kill
  EXPECT_EQ(DifferentTables(Now(), before), std::vector<std::string>{});
}

TEST_F(ServeTest, APythonClientMakesAppliesAndClosesOverHttps) {
  // The program's own cycle on a second copy: the rows the service must leave.
  fs::copy_file(dir_ / "acct.db", dir_ / "program.db");
  for (auto words :
       std::vector<std::vector<std::string>>{{"--db", "program.db", "make-request", "CostTypeID=2"},
                                             {"--db", "program.db", "apply-request"},
                                             {"--db", "program.db", "close-period"}}) {
    Outcome run = Program(dir_, words);
    ASSERT_EQ(run.exit_code, 0) << run.out << ReadFile(dir_ / "stderr.txt");
  }

  Outcome cert = Shell(dir_,
                       "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                       "-keyout key.pem -out cert.pem "
                       "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                       ">/dev/null 2>&1 && chmod 600 key.pem");
  ASSERT_EQ(cert.exit_code, 0);
  Json config = BaseConfig();
  config["tls"] = {{"cert", (dir_ / "cert.pem").string()}, {"key", (dir_ / "key.pem").string()}};
  StartServer(config);

  Outcome client = Shell(
      dir_, "python3 " + Quote(std::string(R7M_SOURCE_DIR) + "/tests/serve/https_client.py") + " " +
                std::to_string(server_.Port()) + " " + Quote(kWriteToken) + " cert.pem 2>&1");
  ASSERT_EQ(client.exit_code, 0) << client.out << server_.Log();
  Json summary = Json::parse(client.out, nullptr, false);
  ASSERT_TRUE(summary.is_object()) << client.out;
  EXPECT_EQ(summary.at("closed"), true);
  EXPECT_EQ(summary.at("period"), "10");

  server_.Signal(SIGTERM);
  EXPECT_EQ(server_.Wait(), 0) << server_.Log();
  EXPECT_EQ(DifferentTables(ReadContent(dir_ / "acct.db"), ReadContent(dir_ / "program.db")),
            std::vector<std::string>{});
}

// Two servers on one PostgreSQL account set, each asked to close the period at the same
// moment, round after round: the closes run one after the other. Each close that
// succeeds closes the next period (none twice, none skipped) and the other either
// closes the one after it or gets the busy error, leaving nothing behind; the copied
// standard-data bills have identifiers and numbers of their own.
TEST(ServeOnPostgresTest, TwoServersClosingPeriodsAtOnceCloseThemOneAfterTheOther) {
  R7M_REQUIRE_PG();
  rt::data::pg_testing::PgDatabase db;
  const fs::path dir =
      fs::temp_directory_path() / ("stdcost-serve-pg-" + std::to_string(getpid()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{dir};
  const std::string dsn = "ConnectString={" + db.ConnectionText() +
                          "};DBMS Name=PostgreSQL;DBMS Version=15;LANGUAGE=chs;UserName=admin;"
                          "UserID=16394;AcctType=GY";
  for (auto words : std::vector<std::vector<std::string>>{{"--dsn", dsn, "init", "--sample", "12"},
                                                         {"--dsn", dsn, "update-ic-profile"},
                                                         {"--dsn", dsn, "start-std-cost"}}) {
    Outcome run = Program(dir, words);
    ASSERT_EQ(run.exit_code, 0) << run.out << ReadFile(dir / "stderr.txt");
  }
  const Json config = {
      {"listen", "127.0.0.1:0"},
      {"accounts", {{"acct", {{"dsn", dsn}}}}},
      {"users",
       {{{"token_sha256", HashOf(kWriteToken)},
         {"name", "admin"},
         {"id", 16394},
         {"role", "write"},
         {"lang", "en"}}}},
      {"limits", {{"workers", 2}, {"queue", 4}}}};
  Server servers[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path folder = dir / (i == 0 ? "a" : "b");
    const fs::path file = folder / "serve.json";
    std::ofstream(file) << config.dump(2);
    chmod(file.c_str(), 0600);
    ASSERT_TRUE(servers[i].Start(folder, file)) << servers[i].Log();
  }
  auto call = [&](Server& server, const std::string& method, const Json& params) {
    Json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
    auto res = server.Client().Post("/v1/accounts/acct/rpc", Bearer(kWriteToken), request.dump(),
                                    "application/json");
    return res ? Json::parse(res->body, nullptr, false) : Json();
  };
  auto current = [&](Server& server) {
    auto value = [&](const char* key) {
      Json answer = call(server, "CMStdCostPublic.GetSystemProfile",
                         Json::array({"@dsn", "StdCost", key}));
      const Json& v = answer.at("result").at("result");
      return v.is_string() ? std::stoi(v.get<std::string>()) : v.get<int>();
    };
    return std::make_pair(value("CurrentYear"), value("CurrentPeriod"));
  };
  const auto first = current(servers[0]);

  constexpr int kRounds = 3;
  int closes = 0;
  for (int round = 0; round < kRounds; ++round) {
    Json answers[2];
    std::latch start(2);
    std::vector<std::thread> clients;
    for (int i = 0; i < 2; ++i) {
      clients.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[i] = call(servers[i], "CPeriodic.ClosePeriod", Json::array({"@dsn"}));
      });
    }
    for (auto& t : clients) t.join();
    int closed_now = 0;
    for (const Json& answer : answers) {
      if (answer.contains("result")) {
        EXPECT_EQ(answer["result"]["result"], true) << answer;
        ++closed_now;
      } else {
        // The one that found the other's close under way: the busy error, said plainly.
        ASSERT_TRUE(answer.contains("error")) << answer;
        EXPECT_NE(answer["error"]["data"]["description"].get<std::string>().find("locked"),
                  std::string::npos)
            << answer;
      }
    }
    EXPECT_GE(closed_now, 1) << "round " << round;
    closes += closed_now;
  }

  // The period moved once per successful close, as both servers read it.
  auto expected = first;
  for (int i = 0; i < closes; ++i) {
    if (++expected.second > 12) expected = {expected.first + 1, 1};
  }
  EXPECT_EQ(current(servers[0]), expected);
  EXPECT_EQ(current(servers[1]), expected);

  // Every period closed into holds the same copies of the standard data (none twice, none
  // missing), every copy with an identifier and a number of its own.
  auto year_period = [](std::pair<int, int> p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d.%02d", p.first, p.second);
    return std::string(text);
  };
  auto connection = db.Open();
  auto rs = connection->Execute(
      "SELECT FYearPeriod, COUNT(*) FROM StdCost_StandardData WHERE FYearPeriod >= '" +
      year_period(first) + "' GROUP BY FYearPeriod ORDER BY FYearPeriod");
  std::vector<std::string> periods;
  int64_t bills = -1;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    periods.push_back(rs->FieldValue(rt::Variant(int32_t{0})).ToString());
    int64_t count = rs->FieldValue(rt::Variant(int32_t{1})).ToInt64();
    if (periods.size() == 1) continue;  // the first period's own bills
    if (bills < 0) bills = count;
    EXPECT_EQ(count, bills) << "period " << periods.back();
  }
  EXPECT_GT(bills, 0);
  EXPECT_EQ(periods.size(), static_cast<size_t>(closes + 1));
  if (!periods.empty()) {
    EXPECT_EQ(periods.back(), year_period(expected));
  }
  auto distinct = connection->Execute(
      "SELECT COUNT(DISTINCT FID), COUNT(DISTINCT FBillNo), COUNT(*) FROM StdCost_StandardData");
  EXPECT_EQ(distinct->FieldValue(rt::Variant(int32_t{0})).ToInt64(),
            distinct->FieldValue(rt::Variant(int32_t{2})).ToInt64());
  EXPECT_EQ(distinct->FieldValue(rt::Variant(int32_t{1})).ToInt64(),
            distinct->FieldValue(rt::Variant(int32_t{2})).ToInt64());
  connection->Close();
  for (Server& server : servers) {
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Log();
  }
}

}  // namespace
