// The program on a PostgreSQL account set under logins with least privilege: the
// database's owner installs it (stdcost init), then a login with only read and write
// rights on the suite's tables runs every operation, and a login with only read rights
// runs every read command; a write under the reading login fails with the engine's
// refusal and changes nothing. Neither login may create anything, so any DDL left on
// the path of a connection or an operation fails here. Skips without a cluster
// (R7M_PG_CONNECT) or without its logins r7m_app and r7m_reader (scripts/pg_cluster.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixture/pg_database.h"
#include "tests/fixture/pg_roles.h"

namespace {

namespace pg = rt::data::pg_testing;

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr together
};

Outcome Stdcost(const std::string& dsn, const std::vector<std::string>& words) {
  std::string command = Quote(std::string(R7M_BIN_DIR) + "/stdcost") + " --dsn " + Quote(dsn);
  for (const std::string& w : words) command += " " + Quote(w);
  command += " 2>&1 </dev/null";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Dsn(const std::string& connection_text) {
  return "ConnectString={" + connection_text +
         "};DBMS Name=PostgreSQL;DBMS Version=15;LANGUAGE=chs;UserName=admin;UserID=16394;"
         "AcctType=GY";
}

class LeastPrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R7M_REQUIRE_PG();
    if (!pg::LoginExists("r7m_app") || !pg::LoginExists("r7m_reader"))
      GTEST_SKIP() << "the cluster has no logins r7m_app and r7m_reader (scripts/pg_cluster.sh)";
    db_ = std::make_unique<pg::PgDatabase>();
    Outcome init = Stdcost(Dsn(db_->ConnectionText()), {"init", "--sample", "12"});
    ASSERT_EQ(init.status, 0) << init.out;
    pg::GrantTableRights(*db_, "r7m_app", /*write=*/true);
    pg::GrantTableRights(*db_, "r7m_reader", /*write=*/false);
    app_ = Dsn(pg::WithLogin(db_->ConnectionText(), "r7m_app"));
    reader_ = Dsn(pg::WithLogin(db_->ConnectionText(), "r7m_reader"));
  }

  std::unique_ptr<pg::PgDatabase> db_;
  std::string app_, reader_;
};

// The commands that only read, as the reading login runs them after the cycle.
const std::vector<std::vector<std::string>> kReadCommands = {
    {"check-variance"},
    {"profile", "StdCost", "CurrentPeriod"},
    {"report", "requisition", "1"},
    {"sql", "SELECT COUNT(*) FROM t_ICItem"},
};

TEST_F(LeastPrivilegeTest, TheWritingLoginRunsEveryOperationAndTheReadingLoginEveryRead) {
  // The logins really may not create anything in the database.
  for (const char* login : {"r7m_app", "r7m_reader"}) {
    Outcome create = Stdcost(Dsn(pg::WithLogin(db_->ConnectionText(), login)),
                             {"sql", "CREATE TABLE x (a INT)"});
    EXPECT_NE(create.status, 0) << login << ": " << create.out;
    EXPECT_NE(create.out.find("permission denied"), std::string::npos) << create.out;
  }

  const std::vector<std::vector<std::string>> cycle = {
      {"update-ic-profile"},
      {"start-std-cost"},
      {"make-request", "CostTypeID=2"},
      {"apply-request", "--dry-run"},
      {"apply-request"},
      {"check-variance"},
      {"close-period"},
      {"set-period", "2011", "9", "--unclosed", "--yes"},
      {"profile", "StdCost", "CurrentPeriod"},
  };
  for (const auto& command : cycle) {
    Outcome run = Stdcost(app_, command);
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.out;
  }

  for (const auto& command : kReadCommands) {
    Outcome run = Stdcost(reader_, command);
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.out;
  }

  // A write under the reading login: refused by the engine, nothing changed.
  Outcome before = Stdcost(app_, {"sql", "SELECT COUNT(*) FROM StdCost_EffectRequisition"});
  Outcome write = Stdcost(reader_, {"make-request", "CostTypeID=2"});
  EXPECT_EQ(write.status, 1) << write.out;
  EXPECT_NE(write.out.find("permission denied"), std::string::npos) << write.out;
  EXPECT_EQ(Stdcost(app_, {"sql", "SELECT COUNT(*) FROM StdCost_EffectRequisition"}).out,
            before.out);
}

// A database not yet prepared for the engine (empty, or made by an earlier release):
// a login that may not create gets an error that says what to do, not a bare refusal.
TEST_F(LeastPrivilegeTest, AnUnpreparedDatabaseTellsALoginWithoutCreateWhatToDo) {
  db_->RunNative("COMMENT ON TABLE tsql_procedures IS 'r7m engine objects of another release'");
  rt::data::odbc::testing::DrainPool();
  Outcome run = Stdcost(app_, {"profile", "StdCost", "CurrentPeriod"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("as the database's owner"), std::string::npos) << run.out;

  // A command of the owner that writes brings it up to date (one that only reads
  // changes nothing); the login works again.
  Outcome reading_owner =
      Stdcost(Dsn(db_->ConnectionText()), {"profile", "StdCost", "CurrentPeriod"});
  EXPECT_EQ(reading_owner.status, 1) << reading_owner.out;
  Outcome owner = Stdcost(Dsn(db_->ConnectionText()), {"sql", "SELECT 1"});
  ASSERT_EQ(owner.status, 0) << owner.out;
  Outcome again = Stdcost(app_, {"profile", "StdCost", "CurrentPeriod"});
  EXPECT_EQ(again.status, 0) << again.out;
}

}  // namespace
