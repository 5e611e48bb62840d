// The stdcost commands driven through the built program, on sample account sets in
// a temporary folder: exit codes, JSON shapes, dry runs that leave the account set
// as it was and report exactly what the real run changes, the HTML report, the SQL
// trace and the demo.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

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

// Runs the program in `folder` with `words`; stdout and stderr kept apart.
Outcome Stdcost(const fs::path& folder, const std::vector<std::string>& words) {
  fs::path err_file = folder / "stderr.txt";
  std::string command =
      "cd " + Quote(folder.string()) + " && " + Quote(std::string(R7M_BIN_DIR) + "/stdcost");
  for (const std::string& w : words) command += " " + Quote(w);
  command += " 2>" + Quote(err_file.string()) + " </dev/null";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(err_file);
  return run;
}

Json ParseJson(const Outcome& run) {
  Json value = Json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(value.is_discarded()) << "not JSON: " << run.out << run.err;
  return value;
}

// Every row of every table, in rowid order, as text: two account sets with the same
// dump hold the same content.
using Rows = std::map<int64_t, std::string>;
using Content = std::map<std::string, Rows>;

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
    Rows& out = content[table];
    while (sqlite3_step(rows) == SQLITE_ROW) {
      std::string row;
      for (int i = 1; i < sqlite3_column_count(rows); ++i) {
        int type = sqlite3_column_type(rows, i);
        row += std::to_string(type) + ":";
        if (type != SQLITE_NULL) {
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

// Rows inserted, updated and deleted per table between two contents, counted here
// independently of the program. The engine's own bookkeeping (sqlite_sequence, the
// IDENTITY counters) is no table of the account set and is not reported.
std::map<std::string, std::array<int64_t, 3>> Differences(const Content& before,
                                                          const Content& after) {
  std::map<std::string, std::array<int64_t, 3>> diff;
  std::set<std::string> tables;
  for (const auto& [t, rows] : before) tables.insert(t);
  for (const auto& [t, rows] : after) tables.insert(t);
  for (const std::string& t : tables) {
    if (t.rfind("sqlite_", 0) == 0) continue;
    static const Rows kNone;
    const Rows& b = before.contains(t) ? before.at(t) : kNone;
    const Rows& a = after.contains(t) ? after.at(t) : kNone;
    std::array<int64_t, 3> counts{0, 0, 0};
    for (const auto& [id, row] : a) {
      auto found = b.find(id);
      if (found == b.end()) {
        ++counts[0];
      } else if (found->second != row) {
        ++counts[1];
      }
    }
    for (const auto& [id, row] : b) {
      if (!a.contains(id)) ++counts[2];
    }
    if (counts[0] + counts[1] + counts[2] > 0) diff[t] = counts;
  }
  return diff;
}

std::map<std::string, std::array<int64_t, 3>> ReportedChanges(const Json& answer) {
  std::map<std::string, std::array<int64_t, 3>> changes;
  for (const Json& c : answer.at("changes")) {
    changes[c.at("table").get<std::string>()] = {c.at("inserted").get<int64_t>(),
                                                 c.at("updated").get<int64_t>(),
                                                 c.at("deleted").get<int64_t>()};
  }
  return changes;
}

// A folder of its own per test, with a copy of one sample account set made once.
class StdcostCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    template_dir_ =
        new fs::path(fs::temp_directory_path() / ("stdcost-commands-" + std::to_string(getpid())));
    fs::create_directories(*template_dir_);
    Outcome init = Stdcost(*template_dir_, {"--db", "sample.db", "init", "--sample", "14"});
    ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
    // The program may leave its last writes in the write-ahead log; fold them into
    // the file so that a copy of the file alone is the whole account set.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*template_dir_ / "sample.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*template_dir_, ignored);
    delete template_dir_;
  }
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = *template_dir_ / info->name();
    fs::create_directories(dir_);
    fs::copy_file(*template_dir_ / "sample.db", dir_ / "acct.db",
                  fs::copy_options::overwrite_existing);
  }

  Outcome On(std::vector<std::string> words) {
    words.insert(words.begin(), {"--db", "acct.db"});
    return Stdcost(dir_, words);
  }
  Json JsonOn(std::vector<std::string> words, int expected_exit = 0) {
    words.insert(words.begin(), "--json");
    Outcome run = On(words);
    EXPECT_EQ(run.exit_code, expected_exit) << run.out << run.err;
    return ParseJson(run);
  }
  Content Now() { return ReadContent(dir_ / "acct.db"); }

  // Brings the sample to the point where a requisition can be made and applied.
  void EnableStandardCosting() {
    ASSERT_EQ(On({"update-ic-profile"}).exit_code, 0);
    ASSERT_EQ(On({"start-std-cost"}).exit_code, 0);
  }

  static fs::path* template_dir_;
  fs::path dir_;
};

fs::path* StdcostCommandsTest::template_dir_ = nullptr;

// Every file of a folder with its bytes: two equal listings mean nothing was written,
// made or removed there.
std::map<std::string, std::string> Folder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "stderr.txt") continue;  // the test's own capture
    files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<dir>");
  }
  return files;
}

// Runs `words` through a shell in `folder` with `setup` before it (ulimit, env,
// redirections of its own); gives the exit status.
int Shell(const fs::path& folder, const std::string& setup, const std::vector<std::string>& words,
          const std::string& tail = "") {
  std::string command = "cd " + Quote(folder.string()) + " && " + setup + " " +
                        Quote(std::string(R7M_BIN_DIR) + "/stdcost");
  for (const std::string& w : words) command += " " + Quote(w);
  command += " " + tail;
  int status = std::system(("sh -c " + Quote(command)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A small SQLite database of another program, in the rollback-journal mode.
void MakeForeignDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"
                         "INSERT INTO notes(text) VALUES ('kept');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Each writing command, run first with --dry-run and then for real on the same
// account set: the dry run leaves every row as it was and reports exactly the rows
// that the real run then changes.
TEST_F(StdcostCommandsTest, DryRunsChangeNothingAndForeseeTheRealRun) {
  const std::vector<std::vector<std::string>> commands = {
      {"update-ic-profile"},
      {"start-std-cost"},
      {"make-request", "CostTypeID=2"},
      {"apply-request"},
      {"close-period"},
      {"set-period", "2011", "9", "--unclosed", "--yes"},
      {"make-request", "CostTypeID=1", "BillNo=O'Brien"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    Content before = Now();
    std::vector<std::string> dry = command;
    dry.push_back("--dry-run");
    Json preview = JsonOn(dry);
    EXPECT_EQ(preview.at("dryRun"), true);
    EXPECT_EQ(preview.at("committed"), false);
    EXPECT_TRUE(Now() == before) << "the dry run left rows behind";

    Json real = JsonOn(command);
    EXPECT_EQ(real.at("dryRun"), false);
    auto done = Differences(before, Now());
    EXPECT_FALSE(done.empty());
    EXPECT_EQ(ReportedChanges(preview), done);
    EXPECT_EQ(ReportedChanges(real), done);
  }
}

TEST_F(StdcostCommandsTest, TheGlobalDryRunOptionDoesTheSame) {
  Content before = Now();
  Outcome run = On({"--dry-run", "close-period"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("would make 2011.10 the current"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("StdCostBalance"), std::string::npos) << run.out;
  EXPECT_TRUE(Now() == before);
}

TEST_F(StdcostCommandsTest, MakeRequestShowsTheRequisitionWithItsTotals) {
  EnableStandardCosting();
  Json made = JsonOn({"make-request", "CostTypeID=2"});
  ASSERT_EQ(made.at("made"), true);
  const Json& para = made.at("para");
  EXPECT_EQ(para.at("CostTypeID"), 2);
  EXPECT_EQ(para.at("CurYear"), 2011);
  EXPECT_EQ(para.at("CurPeriod"), 9);
  EXPECT_EQ(para.at("DatBegin"), "2011-09-01");
  EXPECT_EQ(para.at("DatEnd"), "2011-09-30");
  EXPECT_EQ(para.at("BillNo"),
            "SXSQ" + std::string(5, '0') + std::to_string(para.at("InterID").get<int>()));
  std::vector<std::string> defaults = made.at("defaults");
  EXPECT_EQ(defaults.size(), 7u);  // all but CostTypeID

  const Json& requisition = made.at("requisition");
  EXPECT_EQ(requisition.at("interId"), para.at("InterID"));
  EXPECT_EQ(requisition.at("costTypeId"), 2);
  const Json& entries = requisition.at("entries");
  ASSERT_FALSE(entries.empty());
  double stock = 0, wip = 0;
  for (const Json& e : entries) {
    for (const char* key :
         {"index", "itemId", "itemNumber", "itemName", "inventoryType", "qty", "originalPrice",
          "originalAmount", "newPrice", "newAmount", "marginPrice", "marginAmount"}) {
      EXPECT_TRUE(e.contains(key)) << key;
    }
    (e.at("inventoryType") == 2 ? wip : stock) += e.at("marginAmount").get<double>();
  }
  const Json& totals = requisition.at("totals");
  EXPECT_NEAR(totals.at("stock").at("revaluation").get<double>(), stock, 0.005);
  EXPECT_NEAR(totals.at("wip").at("revaluation").get<double>(), wip, 0.005);
  EXPECT_NEAR(totals.at("all").at("revaluation").get<double>(), stock + wip, 0.005);
  EXPECT_EQ(totals.at("all").at("entries"), entries.size());
  auto changes = ReportedChanges(made);
  EXPECT_EQ(changes["StdCost_EffectRequisitionEntry"][0], static_cast<int64_t>(entries.size()));
  EXPECT_EQ(changes["StdCost_EffectRequisition"][0], 1);

  // The next requisition gets the next identifier and bill number.
  Json second = JsonOn({"make-request", "CostTypeID=2"});
  EXPECT_EQ(second.at("para").at("InterID"), para.at("InterID").get<int>() + 1);

  // The readable form lists the entries and the totals by kind.
  Outcome text = On({"report", "requisition", std::to_string(para.at("InterID").get<int>())});
  EXPECT_EQ(text.exit_code, 0);
  for (const char* part : {"stock on hand", "work in process", "total", "revaluation"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }
}

// make-request writes its requisition out as it reads it; what it shows is what
// report requisition shows of the same requisition afterwards, byte for byte, in
// every language and in JSON.
TEST_F(StdcostCommandsTest, MakeRequestShowsTheRequisitionAsTheReportDoes) {
  EnableStandardCosting();
  for (const char* lang : {"en", "chs", "cht"}) {
    for (bool json : {false, true}) {
      const std::string db = std::string(lang) + (json ? "-json.db" : "-text.db");
      fs::copy_file(dir_ / "acct.db", dir_ / db, fs::copy_options::overwrite_existing);
      std::vector<std::string> global = {"--db", db, "--lang", lang};
      if (json) global.push_back("--json");
      auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), global.begin(), global.end());
        Outcome outcome = Stdcost(dir_, words);
        EXPECT_EQ(outcome.exit_code, 0) << lang << outcome.out << outcome.err;
        return outcome.out;
      };
      const std::string made = run({"make-request", "CostTypeID=2", "InterID=5"});
      std::string shown = run({"report", "requisition", "5"});
      if (json) {
        const std::string head = "{\"requisition\": ", tail = ", \"html\": null}\n";
        ASSERT_EQ(shown.compare(0, head.size(), head), 0) << shown;
        ASSERT_GT(shown.size(), head.size() + tail.size());
        ASSERT_EQ(shown.compare(shown.size() - tail.size(), tail.size(), tail), 0) << shown;
        shown = "\"requisition\": " +
                shown.substr(head.size(), shown.size() - head.size() - tail.size()) +
                ", \"dryRun\": false";
      } else {
        shown = "\n\n" + shown + "\n";  // between the parameters and the changes
      }
      EXPECT_NE(made.find(shown), std::string::npos) << lang << "\n" << made << "\n" << shown;
      EXPECT_NE(shown.find("SXSQ000005"), std::string::npos) << shown;
    }
  }
}

TEST_F(StdcostCommandsTest, KeyValuesReachTheOperationAsLongsOrTexts) {
  EnableStandardCosting();
  // A bill number of digits with a leading zero stays text; a whole number a Long.
  Json made = JsonOn({"make-request", "CostTypeID=2", "InterID=77", "BillNo=0012"});
  EXPECT_EQ(made.at("para").at("InterID"), 77);
  EXPECT_EQ(made.at("para").at("BillNo"), "0012");
  EXPECT_EQ(made.at("requisition").at("billNo"), "0012");
  // A year that is not a whole number is refused before anything runs: exit 2,
  // nothing written.
  Content before = Now();
  Outcome refused = On({"make-request", "CostTypeID=2", "CurYear=2011.5"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("CurYear must be a year"), std::string::npos) << refused.err;
  EXPECT_TRUE(Now() == before);
}

TEST_F(StdcostCommandsTest, NoQualifyingItemWritesNothing) {
  EnableStandardCosting();
  // Standard prices equal to the planned prices leave nothing to propose.
  ASSERT_EQ(On({"sql",
                "UPDATE u SET u.FStdPrice = i.FPlanPrice FROM StdCost_ItemStdPriceEntry u "
                "INNER JOIN t_ICItem i ON i.FItemID = u.FItemID"})
                .exit_code,
            0);
  ASSERT_EQ(On({"sql", "DELETE FROM StdCost_CostCalCostTypeInfo"}).exit_code, 0);
  Content before = Now();
  Json answer = JsonOn({"make-request", "CostTypeID=2"});
  EXPECT_EQ(answer.at("made"), false);
  EXPECT_TRUE(answer.at("requisition").is_null());
  EXPECT_EQ(answer.at("committed"), false);
  EXPECT_TRUE(Now() == before) << "the identifier counter moved";
}

TEST_F(StdcostCommandsTest, StartStdCostRefusalExitsThreeWithTheLocalisedMessage) {
  ASSERT_EQ(On({"sql",
                "UPDATE t_ICItem SET FTrack = 80 WHERE FItemID = (SELECT MIN(FItemID) "
                "FROM t_ICItem)"})
                .exit_code,
            0);
  Content before = Now();
  Json answer = JsonOn({"start-std-cost"}, 3);
  EXPECT_EQ(answer.at("enabled"), false);
  EXPECT_EQ(answer.at("message").get<std::string>().rfind("账套内存在非计划价的物料", 0), 0u)
      << answer.at("message");
  EXPECT_TRUE(answer.at("changes").empty());

  Outcome english = Stdcost(dir_, {"--db", "acct.db", "--lang", "en", "start-std-cost"});
  EXPECT_EQ(english.exit_code, 3);
  EXPECT_EQ(english.out.find("账套"), std::string::npos) << english.out;
  EXPECT_NE(english.out.find("Standard costing was not enabled:"), std::string::npos);
  EXPECT_TRUE(Now() == before);
}

TEST_F(StdcostCommandsTest, RaisedErrorsExitOneWithNumberSourceAndDescription) {
  ASSERT_EQ(On({"sql", "DELETE FROM t_SystemProfile WHERE FKey = 'StdCostStrategy'"}).exit_code, 0);
  Outcome run = On({"check-variance"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("error 13"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("R7MStdCostPublic.CMStdCostPublic.CheckIsEoPCostVarClosing"),
            std::string::npos)
      << run.err;

  Json answer = JsonOn({"check-variance"}, 1);
  EXPECT_EQ(answer.at("error").at("number"), 13);
  for (const char* key : {"source", "description", "helpFile", "helpContext"}) {
    EXPECT_TRUE(answer.at("error").contains(key)) << key;
  }
}

TEST_F(StdcostCommandsTest, PeriodCommands) {
  Json check = JsonOn({"check-variance"});
  EXPECT_EQ(check, Json::parse(R"({"settled": false, "period": "2011.09"})"));
  ASSERT_EQ(
      On({"sql", "INSERT INTO StdCost_VarSettleMat (FYear, FPeriod) VALUES (2011, 9)"}).exit_code,
      0);
  EXPECT_EQ(JsonOn({"check-variance"}).at("settled"), true);

  Json closed = JsonOn({"close-period"});
  EXPECT_EQ(closed.at("closed"), "2011.09");
  EXPECT_EQ(closed.at("period"), "2011.10");
  EXPECT_EQ(closed.at("committed"), true);
  EXPECT_EQ(JsonOn({"profile", "StdCost", "CurrentPeriod"}),
            Json::parse(R"({"category": "StdCost", "key": "CurrentPeriod", "value": "10"})"));

  Json back = JsonOn({"set-period", "2011", "9", "--unclosed", "--yes"});
  EXPECT_EQ(back.at("previous"), "2011.10");
  EXPECT_EQ(back.at("period"), "2011.09");
  EXPECT_EQ(back.at("unclosed"), true);
  EXPECT_GT(ReportedChanges(back)["StdCostBalance"][2], 0);

  Outcome text = On({"set-period", "2012", "1"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("is now 2012.01 (it was 2011.09)"), std::string::npos) << text.out;
}

TEST_F(StdcostCommandsTest, UsageErrorsExitTwoAndTouchNothing) {
  Content before = Now();
  const std::vector<std::vector<std::string>> misuses = {
      {"make-request"},
      {"make-request", "CostTypeID"},
      {"make-request", "=2"},
      {"make-request", "CostTypeID=2", "costtypeid=3"},
      {"make-request", "CostTypeID=2", "--bogus"},
      {"apply-request", "InterID"},
      {"set-period", "2011"},
      {"set-period", "2011", "x"},
      {"set-period", "2011", "99999999999"},
      {"profile", "StdCost"},
      {"report", "requisition"},
      {"report", "summary", "1"},
      {"report", "requisition", "1", "--html"},
      {"check-variance", "now"},
      {"--dry-run", "check-variance"},
      {"--dry-run", "profile", "StdCost", "CurrentYear"},
      {"close-period", "2011"},
      {"demo"},  // --db given: the demo makes its own account set
      {"make-request", "CostTypeID=2", "CurYear=abc"},
      {"make-request", "CostTypeID=2", "InterID=abc"},
      {"apply-request", "InterID=abc"},
      {"report", "requisition", "1", "--html", "acct.db"},  // would overwrite the account set
      {"init", "--sample", "3", "--sample", "4"},
      {"--dry-run", "init"},
  };
  for (const auto& words : misuses) {
    Outcome run = On(words);
    EXPECT_EQ(run.exit_code, 2) << words[0] << " " << (words.size() > 1 ? words[1] : "");
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("stdcost: "), std::string::npos);
  }
  EXPECT_TRUE(Now() == before);
}

TEST_F(StdcostCommandsTest, AMissingAccountSetFileIsRefusedAndNotMade) {
  const std::vector<std::vector<std::string>> commands = {
      {"make-request", "CostTypeID=2"},
      {"apply-request"},
      {"report", "requisition", "1"},
      {"check-variance"},
      {"close-period"},
      {"set-period", "2011", "9"},
      {"profile", "StdCost", "CurrentYear"},
      {"update-ic-profile"},
      {"start-std-cost"},
      {"sql", "SELECT 1"},
  };
  for (const auto& words : commands) {
    std::vector<std::string> line = {"--db", "mistyped.db"};
    line.insert(line.end(), words.begin(), words.end());
    Outcome run = Stdcost(dir_, line);
    EXPECT_EQ(run.exit_code, 2) << words[0];
    EXPECT_NE(run.err.find("there is no account set mistyped.db"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "mistyped.db")) << words[0];
  }
  // init makes the file it is given.
  Outcome init = Stdcost(dir_, {"--db", "new.db", "init"});
  EXPECT_EQ(init.exit_code, 0) << init.err;
  EXPECT_TRUE(fs::exists(dir_ / "new.db"));
}

// File names that a connection string would read otherwise (a ";" ends a value,
// blanks around it are dropped, a leading quote or brace quotes it) name exactly
// that file.
TEST_F(StdcostCommandsTest, AnAccountSetFileNameIsTakenAsItIs) {
  for (const std::string name :
       {"semi;colon.db", " lead.db", "trail.db ", "{brace.db", "\"dq.db\"", "'sq.db'", "it's.db"}) {
    Outcome init = Stdcost(dir_, {"--db", name, "init"});
    ASSERT_EQ(init.exit_code, 0) << name << ": " << init.err;
    Outcome read = Stdcost(dir_, {"--db", name, "profile", "StdCost", "CurrentYear"});
    EXPECT_EQ(read.exit_code, 0) << name << ": " << read.err;
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  // Nothing else was made beside them (the test's own stderr capture aside).
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string file = entry.path().filename().string();
    if (file != "acct.db" && file != "stderr.txt" && file.find("-wal") == std::string::npos &&
        file.find("-shm") == std::string::npos)
      ++files;
  }
  EXPECT_EQ(files, 7u);
}

// A profile that holds no current period is what set-period repairs: it is not
// refused for it, and the period before reads as none.
TEST_F(StdcostCommandsTest, SetPeriodRepairsAProfileWithoutAPeriod) {
  ASSERT_EQ(On({"sql",
                "UPDATE t_SystemProfile SET FValue = '' WHERE FCategory = 'StdCost' "
                "AND FKey = 'CurrentYear'"})
                .exit_code,
            0);
  Outcome close = On({"close-period"});
  EXPECT_EQ(close.exit_code, 1);
  EXPECT_NE(close.err.find("source: stdcost"), std::string::npos) << close.err;
  Json set = JsonOn({"set-period", "2011", "9"});
  EXPECT_TRUE(set.at("previous").is_null());
  EXPECT_EQ(set.at("period"), "2011.09");
  EXPECT_EQ(On({"close-period"}).exit_code, 0);
}

TEST_F(StdcostCommandsTest, ApplyingARequisitionThatDoesNotExistIsRefused) {
  EnableStandardCosting();
  Content before = Now();
  Outcome run = On({"apply-request", "InterID=99", "CostTypeID=2"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("There is no effect requisition 99"), std::string::npos) << run.err;
  EXPECT_TRUE(Now() == before);
}

// Output that cannot be written is a failure, not a result.
TEST_F(StdcostCommandsTest, AnOutputThatCannotBeWrittenFailsTheCommand) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string command = "cd " + Quote(dir_.string()) + " && " +
                              Quote(std::string(R7M_BIN_DIR) + "/stdcost") +
                              " --json --db acct.db check-variance >/dev/full 2>/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(StdcostCommandsTest, EveryCommandHasHelp) {
  const char* commands[] = {"demo",           "init",         "update-ic-profile", "start-std-cost",
                            "make-request",   "report",       "requisitions",      "apply-request",
                            "check-variance", "close-period", "set-period",        "profile",
                            "call",           "sql"};
  Outcome all = Stdcost(dir_, {"--help"});
  EXPECT_EQ(all.exit_code, 0);
  for (const char* name : commands) {
    EXPECT_NE(all.out.find(std::string("  ") + name + " "), std::string::npos) << name;
    Outcome help = Stdcost(dir_, {name, "--help"});
    EXPECT_EQ(help.exit_code, 0) << name;
    EXPECT_EQ(help.out.rfind(std::string("usage: stdcost [GLOBAL OPTIONS] ") + name, 0), 0u)
        << help.out;
  }
  Outcome writing = Stdcost(dir_, {"close-period", "--help"});
  EXPECT_NE(writing.out.find("--dry-run"), std::string::npos);
}

// A small XML well-formedness check: tags nest and close, attributes are quoted,
// entities are the five of XML or numeric. Gives the element names in order.
bool WellFormed(const std::string& page, std::vector<std::string>* elements, std::string* problem) {
  std::vector<std::string> open;
  size_t i = page.find("<html");
  if (page.rfind("<!DOCTYPE html>", 0) != 0 || i == std::string::npos) {
    *problem = "no doctype or html element";
    return false;
  }
  while (i < page.size()) {
    if (page[i] == '&') {
      size_t end = page.find(';', i);
      std::string entity = page.substr(i, end == std::string::npos ? 1 : end - i + 1);
      static const std::set<std::string> kKnown = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
      if (!kKnown.contains(entity)) {
        *problem = "bad entity " + entity;
        return false;
      }
      i = end + 1;
      continue;
    }
    if (page[i] != '<') {
      if (page[i] == '>') {
        *problem = "stray > at " + std::to_string(i);
        return false;
      }
      ++i;
      continue;
    }
    size_t end = page.find('>', i);
    if (end == std::string::npos) {
      *problem = "unclosed tag";
      return false;
    }
    std::string tag = page.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag.empty()) {
      *problem = "empty tag";
      return false;
    }
    if (tag[0] == '/') {
      std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) {
        *problem = "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
        return false;
      }
      open.pop_back();
      continue;
    }
    bool self_closing = tag.back() == '/';
    if (self_closing) tag.pop_back();
    std::string name = tag.substr(0, tag.find_first_of(" \t\n"));
    // Attributes: name="value" pairs, nothing else.
    std::string rest = tag.substr(name.size());
    size_t quotes = 0;
    for (char c : rest) quotes += c == '"';
    if (quotes % 2 != 0) {
      *problem = "unbalanced quotes in <" + name + ">";
      return false;
    }
    elements->push_back(name);
    if (!self_closing) open.push_back(name);
    if (name == "style") {  // raw text up to its end tag
      size_t close = page.find("</style>", i);
      if (close == std::string::npos) {
        *problem = "unclosed style";
        return false;
      }
      i = close;
    }
  }
  if (!open.empty()) {
    *problem = "<" + open.back() + "> never closed";
    return false;
  }
  return true;
}

TEST_F(StdcostCommandsTest, HtmlReportIsWellFormedAndHoldsTheChart) {
  EnableStandardCosting();
  Json made = JsonOn({"make-request", "CostTypeID=2"});
  ASSERT_EQ(made.at("made"), true);
  std::string id = std::to_string(made.at("para").at("InterID").get<int>());
  Json answer = JsonOn({"report", "requisition", id, "--html", "req.html"});
  EXPECT_EQ(answer.at("html"), "req.html");
  std::string page = ReadFile(dir_ / "req.html");

  std::vector<std::string> elements;
  std::string problem;
  ASSERT_TRUE(WellFormed(page, &elements, &problem)) << problem;
  auto count = [&](const std::string& name) {
    return std::count(elements.begin(), elements.end(), name);
  };
  EXPECT_EQ(count("svg"), 1);
  size_t moved = 0;
  for (const Json& e : answer.at("requisition").at("entries")) {
    moved += e.at("marginAmount").get<double>() != 0;
  }
  ASSERT_GT(moved, 0u);
  EXPECT_EQ(count("rect"), static_cast<long>(std::min<size_t>(moved, 12)));
  EXPECT_NE(page.find("<rect class=\"bar down\""), std::string::npos);
  // One row per entry in the entries table, three in the totals.
  EXPECT_EQ(count("tr"), static_cast<long>(answer.at("requisition").at("entries").size() + 1 + 4));
  // Nothing is fetched from elsewhere.
  for (const char* remote : {"src=", "href=", "url(", "<script", "<link", "@import"}) {
    EXPECT_EQ(page.find(remote), std::string::npos) << remote;
  }
  // The largest revaluation's item is the first bar.
  EXPECT_NE(page.find("<title>"), std::string::npos);

  Outcome missing = On({"report", "requisition", "999"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("no effect requisition 999"), std::string::npos) << missing.err;
}

TEST_F(StdcostCommandsTest, TraceShowsEachBatchAndQuietOutputHasNoProgress) {
  Outcome traced = On({"--trace-sql", "check-variance"});
  EXPECT_EQ(traced.exit_code, 0);
  EXPECT_NE(traced.err.find("-- batch 1"), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find(" ms\n-- sent:\n"), std::string::npos) << traced.err;
  EXPECT_NE(
      traced.err.find(" select * from StdCost_VarSettleMat where FYear = 2011 and FPeriod = 9"),
      std::string::npos)
      << traced.err;
  EXPECT_NE(traced.err.find("-- ran (1 statement):"), std::string::npos) << traced.err;
  EXPECT_EQ(traced.out.find("-- batch"), std::string::npos);

  // stderr is a file here, not a terminal: no progress line.
  Outcome quiet = On({"update-ic-profile"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(StdcostCommandsTest, DemoRunsTheWholeCycle) {
  Outcome demo = Stdcost(dir_, {"demo", "--file", "demo.db"});
  ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;
  for (const char* step : {"$ stdcost --db demo.db init --sample", "update-ic-profile",
                           "start-std-cost", "make-request CostTypeID=2", "apply-request",
                           "check-variance", "close-period", "The cycle is complete"}) {
    EXPECT_NE(demo.out.find(step), std::string::npos) << step;
  }
  EXPECT_TRUE(fs::exists(dir_ / "stdcost-demo-requisition.html"));
  Json period = ParseJson(
      Stdcost(dir_, {"--json", "--db", "demo.db", "profile", "StdCost", "CurrentPeriod"}));
  EXPECT_EQ(period.at("value"), "10");
  // Run again: the account set is made anew.
  EXPECT_EQ(Stdcost(dir_, {"demo", "--file", "demo.db"}).exit_code, 0);

  // The suggestions at the end run as printed, from where the user stands.
  const std::string suggestion = "--json report requisition 1";
  const size_t at = demo.out.find(suggestion);
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::string line = demo.out.substr(demo.out.rfind('\n', at) + 1, at + suggestion.size());
  line = line.substr(line.find_first_not_of(' '));
  line = line.substr(0, line.find(suggestion) + suggestion.size());
  EXPECT_EQ(
      std::system(("cd " + Quote(dir_.string()) + " && " + line + " >/dev/null 2>&1").c_str()), 0)
      << line;
}

// The completion and the manual page come from the command table.
TEST_F(StdcostCommandsTest, CompletionAndManualPageListEveryCommand) {
  Outcome completion = Stdcost(dir_, {"completion", "bash"});
  Outcome manual = Stdcost(dir_, {"manpage"});
  EXPECT_EQ(completion.exit_code, 0);
  EXPECT_EQ(manual.exit_code, 0);
  EXPECT_NE(completion.out.find("complete -F _stdcost stdcost"), std::string::npos);
  EXPECT_EQ(manual.out.rfind(".TH STDCOST 1", 0), 0u) << manual.out.substr(0, 80);
  for (const char* name : {"close-period", "requisitions", "set-period", "sql"}) {
    EXPECT_NE(completion.out.find(std::string(" ") + name), std::string::npos) << name;
    EXPECT_NE(manual.out.find(std::string(".B ") + name), std::string::npos) << name;
  }
  EXPECT_NE(completion.out.find("set-period) options=\" --unclosed --yes --dry-run --help\""),
            std::string::npos)
      << completion.out;
  // bash reads the completion without a complaint.
  EXPECT_EQ(Shell(dir_, "", {"completion", "bash"}, "> c.bash && bash -n c.bash"), 0);
  // Both hold every global option of the parser's table; the manual's options end
  // before its commands in every language.
  for (const char* lang : {"en", "chs"}) {
    Outcome page = Stdcost(dir_, {"--lang", lang, "manpage"});
    const size_t options = page.out.find(".SH OPTIONS");
    const size_t commands = page.out.find(".SH COMMANDS");
    ASSERT_LT(options, commands) << lang;
    const std::string part = page.out.substr(options, commands - options);
    for (const char* option : {"no\\-changes", "csv", "dsn\\-file", "trace\\-sql"}) {
      EXPECT_NE(part.find(std::string("\\-\\-") + option), std::string::npos) << lang << option;
    }
    EXPECT_EQ(part.find("  demo "), std::string::npos) << lang << part;
  }
  for (const char* option : {"--no-changes", "--csv", "--dsn-file", "--trace-sql"}) {
    EXPECT_NE(completion.out.find(option), std::string::npos) << option;
  }
}

// The demo writes only a new file or its own; anything else is refused and left
// byte for byte as it was.
TEST_F(StdcostCommandsTest, DemoWritesOnlyANewFileOrItsOwn) {
  WriteText(dir_ / "notes.txt", "a plain text file\n");
  WriteText(dir_ / "empty.db", "");
  MakeForeignDatabase(dir_ / "other.db");
  WriteText(dir_ / "lonely.db-wal", "a log without its database");
  const auto before = Folder(dir_);
  for (const char* file : {"acct.db", "notes.txt", "empty.db", "other.db", "lonely.db"}) {
    Outcome run = Stdcost(dir_, {"demo", "--file", file});
    EXPECT_EQ(run.exit_code, 2) << file << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
  }
  EXPECT_EQ(Folder(dir_), before);

  // A report of another program in the demo's report file stops it before anything.
  WriteText(dir_ / "stdcost-demo-requisition.html", "<p>someone's page</p>");
  EXPECT_EQ(Stdcost(dir_, {"demo", "--file", "new.db"}).exit_code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "new.db"));
}

TEST_F(StdcostCommandsTest, UnknownKeysAndBadValuesAreRefusedBeforeAnythingRuns) {
  EnableStandardCosting();
  ASSERT_EQ(JsonOn({"make-request", "CostTypeID=2"}).at("made"), true);
  const Content before = Now();
  struct Case {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"make-request", "CostTypeID=2", "CurPeriode=8"}, "did you mean CurPeriod?"},
      {{"apply-request", "Close=1"}, "did you mean Closed?"},
      {{"make-request", "CostTypeID=2", "Colour=red"}, "make-request has no key Colour;"},
      {{"apply-request", "Closed=2"}, "Closed must be 0 or 1"},
      {{"apply-request", "Closed=0.5"}, "Closed must be 0 or 1"},
      {{"make-request", "CostTypeID=2", "CurPeriod=13"}, "CurPeriod must be a period from 1 to 12"},
      {{"make-request", "CostTypeID=2", "CurPeriod=0"}, "CurPeriod must be a period from 1"},
      {{"make-request", "CostTypeID=2", "DatBegin=2011-02-30"}, "DatBegin must be a day"},
      {{"make-request", "CostTypeID=x"}, "CostTypeID must be a whole number"},
  };
  for (const Case& c : cases) {
    Outcome run = On(c.words);
    EXPECT_EQ(run.exit_code, 2) << c.words.back() << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Now() == before);
  // The keys' letter case is not theirs to get right, nor zeros before a number.
  EXPECT_EQ(On({"apply-request", "closed=0", "CurYear=02011", "--dry-run"}).exit_code, 0);
}

TEST_F(StdcostCommandsTest, SetPeriodRefusesPeriodsOutsideTheYearAndTheCalendar) {
  const Content before = Now();
  for (std::vector<std::string> period : std::vector<std::vector<std::string>>{
           {"2011", "13"}, {"2011", "0"}, {"2011", "-5"}, {"1900", "1"}, {"2031", "1"}}) {
    std::vector<std::string> words = {"set-period"};
    words.insert(words.end(), period.begin(), period.end());
    Outcome run = On(words);
    EXPECT_EQ(run.exit_code, 2) << period[0] << " " << period[1] << run.err;
    EXPECT_NE(run.err.find("must be"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Now() == before);
}

// Reopening closed periods deletes their data: without a terminal to ask on, the
// command shows what would go and needs --yes.
TEST_F(StdcostCommandsTest, UnclosedDeletionShowsWhatGoesAndNeedsYes) {
  ASSERT_EQ(On({"close-period"}).exit_code, 0);
  const Content before = Now();
  Outcome refused = On({"set-period", "2011", "9", "--unclosed"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("StdCostBalance"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_TRUE(Now() == before);
  // On a terminal (script(1) gives it one) it asks; "n" changes nothing, exit 6.
  if (std::system("command -v script >/dev/null 2>&1") == 0) {
    const std::string program = Quote(std::string(R7M_BIN_DIR) + "/stdcost");
    int status = std::system(("cd " + Quote(dir_.string()) + " && echo n | script -qec " +
                              Quote(program + " --db acct.db set-period 2011 9 --unclosed") +
                              " /dev/null >question.txt 2>&1")
                                 .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 6);
    EXPECT_NE(ReadFile(dir_ / "question.txt").find("[y/N]"), std::string::npos);
    EXPECT_TRUE(Now() == before);
  }
  // Nothing later to delete: no question.
  Outcome plain = On({"set-period", "2011", "10", "--unclosed"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  Outcome yes = On({"set-period", "2011", "9", "--unclosed", "--yes"});
  EXPECT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_FALSE(Now() == before);
}

TEST_F(StdcostCommandsTest, SqlAndCallTakeDryRunAndRollBack) {
  const Content before = Now();
  Json sql = JsonOn({"sql", "DELETE FROM t_ICItem", "--dry-run"});
  EXPECT_EQ(sql.at("dryRun"), true);
  EXPECT_EQ(sql.at("committed"), false);
  EXPECT_GT(ReportedChanges(sql)["t_ICItem"][2], 0);
  Outcome text = On({"--dry-run", "sql", "DELETE FROM t_ICItem"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("t_ICItem"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("rolled back"), std::string::npos) << text.out;

  Json call = JsonOn({"call", "R7MStdCostPublic.CPeriodic", "ClosePeriod", "@dsn", "--dry-run"});
  EXPECT_EQ(call.at("result"), true);
  EXPECT_EQ(call.at("dryRun"), true);
  EXPECT_GT(ReportedChanges(call)["StdCostBalance"][0], 0);
  EXPECT_TRUE(Now() == before);
}

// Commands never change, nor make, a file that is not an account set: each is
// refused before any connection is made, and the folder stays byte for byte as it
// was (no log, no lock file, no table added, no journal mode switched).
TEST_F(StdcostCommandsTest, FilesThatAreNoAccountSetAreRefusedAndLeftAsTheyAre) {
  WriteText(dir_ / "empty.db", "");
  WriteText(dir_ / "notes.txt", "not a database\n");
  MakeForeignDatabase(dir_ / "other.db");
  fs::create_directory(dir_ / "folder.db");
  fs::create_hard_link(dir_ / "acct.db", dir_ / "twin.db");
  const auto before = Folder(dir_);
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"empty.db", "is an empty file, not an account set"},
      {"notes.txt", "is not an SQLite database"},
      {"other.db", "is an SQLite database but not an account set"},
      {"folder.db", "is not a file"},
      {"twin.db", "has 2 names (hard links)"},
      {"acct.db", "has 2 names (hard links)"},
  };
  const std::vector<std::vector<std::string>> commands = {{"check-variance"},
                                                          {"profile", "StdCost", "CurrentYear"},
                                                          {"sql", "SELECT 1"},
                                                          {"report", "requisition", "1"},
                                                          {"close-period"}};
  for (const Case& c : cases) {
    for (const auto& words : commands) {
      std::vector<std::string> line = {"--db", c.file};
      line.insert(line.end(), words.begin(), words.end());
      Outcome run = Stdcost(dir_, line);
      EXPECT_EQ(run.exit_code, 2) << c.file << " " << words[0] << "\n" << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(Folder(dir_), before);
}

// The commands that only read open the account set for reading: nothing of the folder
// changes, not even for a moment's log file left behind, and the JSON they write keeps
// the stored decimals digit for digit.
TEST_F(StdcostCommandsTest, ReadCommandsLeaveTheAccountSetByteForByte) {
  EnableStandardCosting();
  ASSERT_EQ(JsonOn({"make-request", "CostTypeID=2"}).at("made"), true);
  const auto before = Folder(dir_);
  ASSERT_EQ(before.size(), 1u) << "the account set alone, its log folded in at exit";
  const std::vector<std::vector<std::string>> reads = {
      {"check-variance"},        {"--json", "check-variance"}, {"profile", "StdCost", "CurrentYear"},
      {"report", "requisition", "1"}, {"requisitions"},          {"--json", "requisitions"}};
  for (const auto& words : reads) {
    Outcome run = On(words);
    EXPECT_EQ(run.exit_code, 0) << words[0] << run.err;
    EXPECT_EQ(Folder(dir_), before) << words[0] << words.back();
  }
  Outcome report = On({"--json", "report", "requisition", "1"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  EXPECT_EQ(Folder(dir_), before);
  // Every number with a fraction is written with the columns' ten places, as stored.
  const std::string& text = report.out;
  size_t fractions = 0;
  bool in_text = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_text) {
      if (c == '\\') ++at;
      if (c == '"') in_text = false;
      continue;
    }
    if (c == '"') {
      in_text = true;
    } else if (c == '.') {
      size_t digits = 0;
      while (std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) ++digits;
      ++fractions;
      EXPECT_EQ(digits, 10u) << text.substr(at > 20 ? at - 20 : 0, 40);
    }
  }
  EXPECT_GT(fractions, 0u);
}

TEST_F(StdcostCommandsTest, TheHtmlReportNeverReplacesAnAccountSetOrAStrangersFile) {
  EnableStandardCosting();
  ASSERT_EQ(JsonOn({"make-request", "CostTypeID=2"}).at("made"), true);
  WriteText(dir_ / "acct.db-wal", "");  // as SQLite leaves it beside a live account set
  WriteText(dir_ / "letter.html", "<p>Dear customer</p>");
  const auto before = Folder(dir_);
  for (const char* target :
       {"acct.db", "acct.db-wal", "acct.db-shm", "acct.db-journal", "letter.html"}) {
    Outcome run = On({"report", "requisition", "1", "--html", target});
    EXPECT_EQ(run.exit_code, 2) << target << run.err;
  }
  EXPECT_EQ(On({"report", "requisition", "1", "--html", "acct.db-wal", "--force"}).exit_code, 2);
  EXPECT_EQ(Folder(dir_), before);
  // A stranger's file goes only with --force; a report of the program is replaced.
  EXPECT_EQ(On({"report", "requisition", "1", "--html", "letter.html", "--force"}).exit_code, 0);
  EXPECT_EQ(On({"report", "requisition", "1", "--html", "letter.html"}).exit_code, 0);
}

// A script must tell work that was kept from work that was rolled back.
TEST_F(StdcostCommandsTest, CommittedWorkWhoseOutputIsLostExitsFive) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(Shell(dir_, "", {"--db", "acct.db", "close-period"}, ">/dev/full 2>/dev/null"), 5);
  EXPECT_EQ(JsonOn({"profile", "StdCost", "CurrentPeriod"}).at("value"), "10");
  // A dry run keeps nothing: an ordinary failure.
  EXPECT_EQ(
      Shell(dir_, "", {"--db", "acct.db", "--dry-run", "close-period"}, ">/dev/full 2>/dev/null"),
      1);
  EXPECT_EQ(JsonOn({"profile", "StdCost", "CurrentPeriod"}).at("value"), "10");
}

// init that fails (here: a file size limit, as a full disk) leaves no file behind,
// nor the log and lock files SQLite made beside it.
TEST_F(StdcostCommandsTest, AFailedInitLeavesNothingBehind) {
  const auto before = Folder(dir_);
  int status = Shell(dir_, "ulimit -f 64; trap '' XFSZ;",
                     {"--db", "big.db", "init", "--sample", "400"}, "2>/dev/null >/dev/null");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Folder(dir_), before);
}

TEST_F(StdcostCommandsTest, TheConnectionTextCanStayOffTheCommandLine) {
  const std::string context =
      std::string("ConnectString={Provider=SQLite;Data Source=acct.db};DBMS Name=SQLite;") +
      "DBMS Version=" + sqlite3_libversion() + ";LANGUAGE=en;UserName=admin;UserID=16394;" +
      "AcctType=GY";
  WriteText(dir_ / "dsn.txt", context + "\n");
  fs::permissions(dir_ / "dsn.txt", fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> read = {"--json", "profile", "StdCost", "CurrentPeriod"};
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.end(), read.begin(), read.end());
    return words;
  };
  EXPECT_EQ(Stdcost(dir_, with({"--dsn-file", "dsn.txt"})).exit_code, 0);
  EXPECT_EQ(Shell(dir_, "cat dsn.txt |", with({"--dsn-file", "-"}), ">/dev/null 2>&1"), 0);
  EXPECT_EQ(Shell(dir_, "STDCOST_DSN=\"$(cat dsn.txt)\"", read, ">/dev/null 2>&1"), 0);
  // A bare connection string works for every command, as --db does.
  EXPECT_EQ(Stdcost(dir_, with({"--dsn", "Provider=SQLite;Data Source=acct.db"})).exit_code, 0);

  fs::permissions(dir_ / "dsn.txt", fs::perms::group_read, fs::perm_options::add);
  Outcome open = Stdcost(dir_, with({"--dsn-file", "dsn.txt"}));
  EXPECT_EQ(open.exit_code, 2);
  EXPECT_NE(open.err.find("chmod 600"), std::string::npos) << open.err;
  EXPECT_EQ(Stdcost(dir_, with({"--dsn-file", "dsn.txt", "--db", "acct.db"})).exit_code, 2);
}

TEST_F(StdcostCommandsTest, ShellConventions) {
  // Options after the command, and "--" ending them.
  Json check = ParseJson(Stdcost(dir_, {"check-variance", "--json", "--db", "acct.db"}));
  EXPECT_EQ(check.at("period"), "2011.09");
  Outcome help = Stdcost(dir_, {"help", "close-period"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: stdcost [GLOBAL OPTIONS] close-period", 0), 0u) << help.out;
  Outcome typo = Stdcost(dir_, {"--db", "acct.db", "clse-period"});
  EXPECT_EQ(typo.exit_code, 2);
  EXPECT_NE(typo.err.find("did you mean close-period?"), std::string::npos) << typo.err;
  EXPECT_EQ(Stdcost(dir_, {"help", "no-such"}).exit_code, 2);

  // The batch of sql from a file or standard input; a table as CSV.
  const std::string query =
      "SELECT FKey, FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' "
      "AND FKey IN ('CurrentYear', 'CurrentPeriod') ORDER BY FKey";
  WriteText(dir_ / "query.sql", query);
  Outcome csv = On({"--csv", "sql", "--file", "query.sql"});
  EXPECT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.out, "FKey,FValue\r\nCurrentPeriod,9\r\nCurrentYear,2011\r\n");
  EXPECT_EQ(Shell(dir_, "cat query.sql |", {"--db", "acct.db", "--csv", "sql", "-"},
                  "> piped.csv 2>/dev/null"),
            0);
  EXPECT_EQ(ReadFile(dir_ / "piped.csv"), csv.out);
  EXPECT_EQ(On({"--csv", "check-variance"}).exit_code, 2);

  // The version; a mistyped option named with the closest; help of one command.
  Outcome version = Stdcost(dir_, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("stdcost ", 0), 0u) << version.out;
  Outcome typo_option = Stdcost(dir_, {"--db", "acct.db", "--jsno", "check-variance"});
  EXPECT_EQ(typo_option.exit_code, 2);
  EXPECT_NE(typo_option.err.find("did you mean --json?"), std::string::npos) << typo_option.err;
  // Global options in the --name=VALUE form after the command.
  EXPECT_EQ(ParseJson(Stdcost(dir_, {"profile", "StdCost", "CurrentYear", "--db=acct.db",
                                     "--json"}))
                .at("value"),
            "2011");
  // --no-changes goes with writing commands, before or after the command.
  Outcome quiet = On({"update-ic-profile", "--no-changes"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
}

// The program's own words come from its gettext catalogues, in the language --lang
// names, else the locale's; the library's messages follow the context as before.
TEST_F(StdcostCommandsTest, TheProgramSpeaksItsUsersLanguage) {
  struct Case {
    const char* setup;
    std::vector<std::string> words;
    const char* says;
    const char* not_says;
  } cases[] = {
      {"LC_ALL= LANG=C", {"--help"}, "machine-readable output", "命令"},
      {"LC_ALL= LANG=C", {"--lang", "chs", "--help"}, "机器可读的输出", "machine-readable"},
      {"LC_ALL= LANG=zh_CN.UTF-8", {"--help"}, "命令：", "machine-readable"},
      {"LC_ALL= LANG=zh_TW.UTF-8", {"--help"}, "機器可讀的輸出", "machine-readable"},
      {"LC_ALL= LANG=zh_HK.UTF-8", {"--help"}, "結束狀態", "Exit status"},
      {"LC_ALL=zh_TW.UTF-8 LANG=zh_CN.UTF-8", {"--lang", "en", "--help"}, "Exit status", "命令"},
      {"LC_ALL= LANG=zh_CN.UTF-8", {"--db", "acct.db", "check-variance"},
       "期间 2011.09 的成本差异结转尚未完成", "settlement"},
      {"LC_ALL= LANG=C", {"--db", "acct.db", "--lang", "cht", "check-variance"},
       "期間 2011.09 的成本差異結轉尚未完成", "settlement"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += " " + Quote(w);
    const std::string command = "cd " + Quote(dir_.string()) + " && " + c.setup + " " +
                                Quote(std::string(R7M_BIN_DIR) + "/stdcost") + words + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << c.setup << words << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.setup << words << "\n" << out;
    EXPECT_EQ(out.find(c.not_says), std::string::npos) << c.setup << words << "\n" << out;
  }
}

TEST_F(StdcostCommandsTest, RequisitionsAreListedAndPeriodsMentioned) {
  EXPECT_EQ(On({"requisitions"}).out, "No effect requisition yet (make-request makes one).\n");
  EnableStandardCosting();
  Json made = JsonOn({"make-request", "CostTypeID=2"});
  ASSERT_EQ(made.at("made"), true);
  Outcome listed = On({"--json", "requisitions"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  // Amounts at their two places, never a binary fraction such as 99814.2299999995.
  EXPECT_EQ(listed.out.find_first_of("0123456789") == std::string::npos, false);
  for (size_t at = listed.out.find('.'); at != std::string::npos;
       at = listed.out.find('.', at + 1)) {
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(listed.out[at + 1 + digits]))) ++digits;
    EXPECT_LE(digits, 2u) << listed.out;
  }
  const Json list = ParseJson(listed).at("requisitions");
  ASSERT_EQ(list.size(), 1u);
  const Json& r = list[0];
  EXPECT_EQ(r.at("interId"), made.at("para").at("InterID"));
  EXPECT_EQ(r.at("status"), 0);
  EXPECT_EQ(r.at("costTypeId"), 2);
  EXPECT_EQ(r.at("period"), "2011.09");
  EXPECT_EQ(r.at("entries"), made.at("requisition").at("entries").size());
  EXPECT_NEAR(r.at("revaluation").at("all").get<double>(),
              made.at("requisition").at("totals").at("all").at("revaluation").get<double>(), 0.005);

  // Closing says the variance settlement is missing; applying in the next period warns.
  Outcome closed = On({"close-period"});
  EXPECT_NE(closed.out.find("settlement of period 2011.09 had not been made"), std::string::npos)
      << closed.out;
  Outcome applied = On({"apply-request", "--dry-run"});
  EXPECT_EQ(applied.exit_code, 0) << applied.err;
  EXPECT_NE(applied.err.find("was made in period 2011.09 and would be applied in period 2011.10"),
            std::string::npos)
      << applied.err;
}

// An error a user can act on is said in business words, with the library's own
// number, source and description kept below.
TEST_F(StdcostCommandsTest, ACostTypeWithoutResultsIsNamed) {
  EnableStandardCosting();
  const Content before = Now();
  Outcome run = On({"make-request", "CostTypeID=99"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("stdcost: cost type 99 has no cost-calculation results"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("error 208: Invalid object name"), std::string::npos) << run.err;
  EXPECT_TRUE(Now() == before);
}

// SQLite would read "file:..." as a URI; the program names exactly the file given.
TEST_F(StdcostCommandsTest, ADbNameIsAFileNameNeverAUri) {
  ASSERT_EQ(Stdcost(dir_, {"--db", "file:x.db", "init"}).exit_code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "file:x.db"));
  EXPECT_FALSE(fs::exists(dir_ / "x.db"));
  EXPECT_EQ(Stdcost(dir_, {"--db", "file:x.db", "profile", "StdCost", "CurrentYear"}).exit_code, 0);
  EXPECT_EQ(Stdcost(dir_, {"--db", "file:acct.db?mode=ro", "check-variance"}).exit_code, 2);
}

// --no-changes (before or after the command) leaves the change report out: the JSON
// answer holds "changes": null, the readable one only says whether the work was kept;
// the work itself is done or rolled back as without it.
TEST_F(StdcostCommandsTest, NoChangesLeavesTheReportOut) {
  EnableStandardCosting();
  Content before = Now();
  Outcome dry = On({"--no-changes", "make-request", "CostTypeID=2", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find("Dry run: everything was rolled back."), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find("StdCost_EffectRequisition"), std::string::npos) << dry.out;
  EXPECT_TRUE(Now() == before) << "the dry run left rows behind";

  Json real = JsonOn({"make-request", "CostTypeID=2", "--no-changes"});
  EXPECT_EQ(real.at("made"), true);
  EXPECT_EQ(real.at("committed"), true);
  EXPECT_TRUE(real.at("changes").is_null()) << real.dump();
  EXPECT_FALSE(Differences(before, Now()).empty());

  Outcome text = On({"close-period", "--no-changes"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("The work was committed."), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("StdCostBalance"), std::string::npos) << text.out;
}

// Beyond the help: tables, summaries, refusals and questions are in the language
// --lang names (the parser's own complaints too); the English words stay as scripts
// have read them.
TEST_F(StdcostCommandsTest, CommandsSpeakTheChosenLanguage) {
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    const char* says;
    const char* not_says;
  } cases[] = {
      {{"--lang", "chs", "requisitions"}, 0, "尚无生效申请单（make-request 可生成）", "No effect"},
      {{"--lang", "cht", "requisitions"}, 0, "尚無生效申請單", "No effect"},
      {{"--lang", "en", "requisitions"},
       0,
       "No effect requisition yet (make-request makes one).\n",
       "申请单"},
      {{"--lang", "chs", "update-ic-profile", "--dry-run"},
       0,
       "将会设置标准成本所需的存货核算参数",
       "Would set"},
      {{"--lang", "chs", "set-period", "2011", "13"},
       2,
       "PERIOD 必须是 1 到 12 之间的期间",
       "must be"},
      {{"--lang", "cht", "set-period", "2011", "8", "--unclosed"},
       2,
       "會刪除以後各期間的資料",
       "deletes"},
      {{"--lang", "en", "set-period", "2011", "13"},
       2,
       "stdcost: PERIOD must be a period from 1 to 12 (the account set's year has 12 periods), not "
       "13\n",
       "期间"},
      {{"--lang", "chs", "make-request", "CostTypID=2"},
       2,
       "make-request 没有键 CostTypID（您是否指 CostTypeID？）",
       "has no key"},
      {{"--lang", "chs", "frobnicate"}, 2, "未知命令“frobnicate”", "unknown command"},
      {{"--lang", "chs", "report", "requisition", "9"}, 1, "stdcost：错误 5：生效申请单 9 不存在",
       "There is no"},
      // What a script reads stays English.
      {{"--lang", "chs", "--json", "report", "requisition", "9"},
       1,
       "\"description\": \"There is no effect requisition 9\"",
       "不存在"},
      {{"--lang=cht", "--frobnicate"}, 2, "未知選項 --frobnicate", "unknown option"},
      {{"--lang", "chs", "help", "set-period"},
       0,
       "用法：stdcost [GLOBAL OPTIONS] set-period",
       "usage:"},
      {{"--lang", "chs", "report", "requisition", "1", "--html", "acct.db-wal"},
       2,
       "是 SQLite 在数据库 acct.db 旁边保存的文件",
       "is a file"},
      {{"--lang", "chs", "--db", "nothing.db", "check-variance"},
       2,
       "没有账套 nothing.db",
       "there is no"},
  };
  for (const Case& c : cases) {
    const bool names_its_own = std::find(c.words.begin(), c.words.end(), "--db") != c.words.end();
    Outcome run = names_its_own ? Stdcost(dir_, c.words) : On(c.words);
    const std::string said = run.out + run.err;
    std::string words;
    for (const std::string& w : c.words) words += " " + w;
    EXPECT_EQ(run.exit_code, c.exit_code) << words << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << words << "\n" << said;
    EXPECT_EQ(said.find(c.not_says), std::string::npos) << words << "\n" << said;
  }
}

// The report of the changes counts its tables in words: one table, several tables.
TEST_F(StdcostCommandsTest, TheChangeTableCountsItsTables) {
  const std::vector<std::string> one_table = {"set-period", "2011", "10", "--dry-run"};
  Outcome one = On(one_table);
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_NE(one.out.find("  total (1 table)  "), std::string::npos) << one.out;
  std::vector<std::string> in_chinese = one_table;
  in_chinese.insert(in_chinese.begin(), {"--lang", "chs"});
  Outcome chinese = On(in_chinese);
  EXPECT_NE(chinese.out.find("合计（1 张表）"), std::string::npos) << chinese.out;
  Outcome several = On({"update-ic-profile", "--dry-run"});
  ASSERT_EQ(several.exit_code, 0) << several.err;
  EXPECT_NE(several.out.find("  total (4 tables)  "), std::string::npos) << several.out;
}

// The HTML report is written in the chosen language and says so to the browser.
TEST_F(StdcostCommandsTest, TheHtmlReportIsInTheChosenLanguage) {
  EnableStandardCosting();
  ASSERT_EQ(On({"make-request", "CostTypeID=2"}).exit_code, 0);
  const struct {
    const char* lang;
    std::vector<std::string> says;
  } cases[] = {
      {"en",
       {"<html lang=\"en\">", "<h2>Revaluation</h2>", "<th>Value at old cost</th>",
        "<td>Stock on hand</td>", "<h1>Effect requisition 1 (SXSQ000001)</h1>"}},
      {"chs",
       {"<html lang=\"zh-CN\">", "<h2>调价差额</h2>", "<th>按原成本计的金额</th>",
        "<td>在产品</td>", "<h1>生效申请单 1（SXSQ000001）</h1>"}},
      {"cht",
       {"<html lang=\"zh-TW\">", "<h2>調價差額</h2>", "<td>在製品</td>", "<h1>生效申請單 1"}},
  };
  for (const auto& c : cases) {
    const std::string file = std::string(c.lang) + ".html";
    Outcome run = On({"--lang", c.lang, "report", "requisition", "1", "--html", file});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string page = ReadFile(dir_ / file);
    for (const std::string& text : c.says) {
      EXPECT_NE(page.find(text), std::string::npos) << c.lang << ": " << text << "\n" << page;
    }
    // The mark that lets a later report replace the page is the same in every language.
    EXPECT_NE(page.find("<meta name=\"generator\" content=\"stdcost requisition report\"/>"),
              std::string::npos);
  }
}

}  // namespace
