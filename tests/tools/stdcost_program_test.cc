// The stdcost program driven from a shell, as a user or a script drives it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Holds what one run of the program gives back. The exit code stays -1 when the pipe could not be
// opened or the program did not exit normally. The out field collects standard output only.
struct Outcome {
  int exit_code = -1;
  std::string out;
};

// Wraps a word in single quotes for the shell. Each single quote inside becomes '\'' (close the
// quote, an escaped quote, reopen), so it's turns into 'it'\''s' and reaches the program as one
// argument.
std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome RunStdcost(const std::vector<std::string>& words) {
  // The program's own path is quoted as well, so a build directory with spaces still works.
  std::string command = Quote(std::string(R7M_BIN_DIR) + "/stdcost");
  for (const std::string& w : words) command += " " + Quote(w);
  // Standard error is thrown away, so out is standard output alone. The usage-error test relies on
  // this when it expects empty output.
  command += " 2>/dev/null";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, the outcome returned still has exit_code -1 and empty output.
  if (pipe == nullptr) return outcome;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) outcome.out.append(buf, n);
  // pclose gives back the raw wait status, not the exit code.
  int status = pclose(pipe);
  // A run that ended by a signal has no exit code, so it is reported as -1.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(StdcostProgramTest, CallsAnOperationThatReturnsNothing) {
  Outcome o = RunStdcost({"--json", "call", "R7MStdCostPublic.CMStdCostPublic",
                          "UpdateOPHoursCostItem", "@dsn", "null"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "{\"result\": null, \"byref\": [\"\", null]}\n");
}

TEST(StdcostProgramTest, ByReferenceValuesAndTheContextOfDb) {
  Outcome o = RunStdcost({"--db", "acct.db", "--lang", "en", "call", "Lumo.Dictionary", "Lookup",
                          "\"FYear\"", "{\"$empty\": true}"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "{\"result\": false, \"byref\": [\"FYear\", null]}\n");

  o = RunStdcost({"--db", "acct.db", "--lang", "en", "call", "R7MStdCostPublic.CMStdCostPublic",
                  "UpdateOPHoursCostItem", "@dsn", "[1, 2]"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.out.find("ConnectString={Provider=SQLite;Data Source=acct.db};DBMS Name=SQLite;"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(";LANGUAGE=en;UserName=admin;UserID=16394;AcctType=GY\", [1, 2]]}"),
            std::string::npos)
      << o.out;
}

TEST(StdcostProgramTest, RaisedErrorsPrintTheErrorObjectAndExitOne) {
  Outcome o = RunStdcost({"--json", "call", "No.Such.Component", "Anything"});
  EXPECT_EQ(o.exit_code, 1);
  // rfind with position 0 only matches at the start, so this checks that the output begins with
  // the error object.
  EXPECT_EQ(o.out.rfind("{\"error\": {\"number\": 429, \"source\": ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("\"helpFile\": \"\", \"helpContext\": 0}}"), std::string::npos) << o.out;

  o = RunStdcost(
      {"call", "R7MStdCostPublic.CPeriodic", "ClosePeriod", "\"LANGUAGE=en;language=chs\""});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.out.find("\"number\": 457, \"source\": "
                       "\"R7MStdCostPublic.CPeriodic.ClosePeriod\\r\\nR7MStdCostPublic.CParse\""),
            std::string::npos)
      << o.out;
}

TEST(StdcostProgramTest, UsageErrorsExitTwoAndCallNothing) {
  // Each entry is a separate command line. Every one must exit with 2 and print nothing on
  // standard output.
  const std::vector<std::vector<std::string>> misuses = {
      {"--json", "call", "R7MStdCostPublic.CMStdCostPublic", "UpdateOPHoursCostItem", "@dsn",
       "{bad"},
      {"call", "Lumo.Vector", "Add", "plain words"},
      {"call", "Lumo.Vector"},
      {"no-such-command"},
      {},
      {"--dsn", "x", "--db", "y", "call", "Lumo.Vector", "Clear"},
      {"--lang", "fr", "call", "Lumo.Vector", "Clear"},
  };
  for (const auto& words : misuses) {
    Outcome o = RunStdcost(words);
    // Names the first word so a failure points to the misuse that caused it. An empty command line
    // is shown as "(nothing)".
    EXPECT_EQ(o.exit_code, 2) << (words.empty() ? "(nothing)" : words[0]);
    EXPECT_EQ(o.out, "") << "usage errors go to stderr";
  }
}

TEST(StdcostProgramTest, VersionAndHelp) {
  Outcome o = RunStdcost({"--version"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out.rfind("stdcost ", 0), 0u);
  o = RunStdcost({"--help"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.out.find("call PROGID METHOD [ARG...]"), std::string::npos);
}

}  // namespace

namespace {

// Counts a path as existing only if it can be opened for reading.
bool Exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f != nullptr) std::fclose(f);
  // The pointer is only compared with null here, after it was closed, never used.
  return f != nullptr;
}

}  // namespace

// Operators copy or mail the account set file when the program has finished: the file
// alone must hold everything, with no write-ahead log left beside it.
TEST(StdcostProgramTest, AFinishedRunLeavesEverythingInTheDatabaseFile) {
  // mkdtemp rewrites the XXXXXX in this writable array in place, giving a fresh directory for each
  // run.
  char dir_template[] = "/tmp/r7m_wal_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string db = dir + "/acct.db";
  ASSERT_EQ(RunStdcost({"--db", db, "init", "--sample", "8"}).exit_code, 0);
  ASSERT_EQ(RunStdcost({"--db", db, "update-ic-profile"}).exit_code, 0);
  // After the second run finishes, no SQLite write-ahead log may remain beside the database file.
  EXPECT_FALSE(Exists(db + "-wal"));

  // A copy of the file alone shows what the last run wrote.
  const std::string copy = dir + "/copy.db";
  ASSERT_EQ(std::system(("cp " + Quote(db) + " " + Quote(copy)).c_str()), 0);
  const std::string query =
      "SELECT FKey, FValue FROM t_SystemProfile WHERE FCategory = 'IC' ORDER BY FKey";
  Outcome original = RunStdcost({"--db", db, "sql", query});
  Outcome copied = RunStdcost({"--db", copy, "sql", query});
  EXPECT_EQ(original.exit_code, 0);
  EXPECT_NE(original.out.find("AdjustPrice"), std::string::npos) << original.out;
  // Identical query output from the copy shows that the file alone held everything the last run
  // wrote.
  EXPECT_EQ(copied.out, original.out);
  // This cleanup is skipped if an ASSERT above ends the test early.
  EXPECT_EQ(std::system(("rm -rf " + Quote(dir)).c_str()), 0);
}
