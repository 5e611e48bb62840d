// Every writing operation, failed at each of its statements in turn and killed in
// the middle, leaves the account set exactly as it was; once no fault hits it, it
// does the same work as on an account set that never saw a fault.
#include <gtest/gtest.h>

#include <sstream>

#include "runtime/data/provider.h"
#include "tests/reliability/reliability_support.h"

namespace r7m::reliability {
namespace {

// More statements than any operation runs on the sample account set; reaching it
// means the fault never stops firing.
constexpr int kStatementLimit = 3000;

class WritingOperationTest : public ::testing::TestWithParam<Operation> {};

std::string OperationName(const ::testing::TestParamInfo<Operation>& info) {
  return info.param.name;
}

// "table rows" for each table of a dump, one per line.
std::string RowCounts(const std::string& dump) {
  std::string counts;
  std::string table;
  int rows = 0;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') {
      if (!table.empty()) counts += table + " " + std::to_string(rows) + "\n";
      table = line;
      rows = 0;
    } else {
      ++rows;
    }
  }
  return counts + table + " " + std::to_string(rows) + "\n";
}

// Fails each statement of `op` on `db` in turn; `twin` holds the same content and
// gets one clean run to compare the last run with.
void FailEachStatement(const Operation& op, const SampleDb& db, const SampleDb& twin) {
  const std::string before = db.Dump();
  ASSERT_TRUE(op.run(twin));
  const std::string done = twin.Dump();
  ASSERT_FALSE(done == before) << op.name << " changed nothing on the sample account set";

  int faults = 0;
  for (int n = 1; n <= kStatementLimit; ++n) {
    FaultOutcome outcome = RunWithFault(op, db, n);
    if (!outcome.fired) {
      // Statement n does not exist: the operation ran whole and must have said so.
      EXPECT_FALSE(outcome.reported) << op.name << " failed without a fault: " << outcome.error;
      break;
    }
    ++faults;
    ASSERT_TRUE(outcome.reported) << op.name << " claimed success though statement " << n
                                  << " failed";
    if (!outcome.error.empty()) {
      const bool own =
          op.own_report != nullptr && outcome.error.find(op.own_report) != std::string::npos;
      EXPECT_TRUE(own || outcome.error.find("Injected fault") != std::string::npos)
          << op.name << " at statement " << n << " raised another error: " << outcome.error;
    }
    const std::string after = db.Dump();
    ASSERT_TRUE(SameContent(after, before))
        << op.name << " left work behind after a failure at statement " << n;
  }
  ASSERT_LT(faults, kStatementLimit) << op.name << " never finished";
  EXPECT_GT(faults, 0);
  ::testing::Test::RecordProperty(std::string("statements_") + op.name, faults);

  // The faults left no state behind in the process either (caches, pooled
  // sessions, open transactions): the last, clean run did what a first run does.
  // A server's identity columns draw from sequences that a rollback does not give
  // back, so there the rows are compared by count.
  if (db.GetEngine() == Engine::kSqlite) {
    EXPECT_TRUE(SameContent(db.Dump(), done)) << op.name;
  } else {
    EXPECT_EQ(RowCounts(db.Dump()), RowCounts(done)) << op.name;
  }
}

TEST_P(WritingOperationTest, FailureAtEachStatementLeavesTheAccountSetAsItWas) {
  const Operation& op = GetParam();
  SampleDb db;
  if (op.prepare) op.prepare(db);
  FailEachStatement(op, db, *db.Clone());
}

TEST(PostgresFaultTest, FailureAtEachStatementLeavesTheAccountSetAsItWas) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  for (const Operation& op : WritingOperations()) {
    if (op.prepare) continue;  // a PostgreSQL twin is a fresh account set
    SCOPED_TRACE(op.name);
    SampleDb db(Engine::kPostgres);
    SampleDb twin(Engine::kPostgres);
    FailEachStatement(op, db, twin);
  }
}

// The program killed at a statement ends its server session with it; the server
// rolls the session's transaction back.
TEST(PostgresFaultTest, KilledProgramLeavesTheAccountSetAsItWas) {
  if (!PostgresAvailable()) GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on";
  SampleDb db(Engine::kPostgres);
  const std::string before = db.Dump();
  const std::vector<std::string> call = {
      "--dsn", db.Dsn(), "--json", "call", "R7MStdCostPublic.CPeriodic", "ClosePeriod", "@dsn"};
  for (int n : {1, 3, 8, 20}) {
    ProgramOutcome killed = RunProgram(call, {{"R7M_TEST_KILL_AT", std::to_string(n)}});
    ASSERT_EQ(killed.exit_code, rt::data::testing::kKilledExitCode)
        << "statement " << n << ": " << killed.out << killed.err;
    ASSERT_TRUE(SameContent(db.Dump(), before)) << "killed at statement " << n;
  }
  ProgramOutcome whole = RunProgram(call);
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  EXPECT_FALSE(db.Dump() == before);
}

// The kill points: every statement for short operations, an even spread of them for
// long ones, always the first and the last.
std::vector<int> KillPoints(int statements) {
  std::vector<int> points;
  constexpr int kMaxPoints = 24;
  if (statements <= kMaxPoints) {
    for (int n = 1; n <= statements; ++n) points.push_back(n);
  } else {
    for (int k = 0; k < kMaxPoints; ++k)
      points.push_back(1 + static_cast<int>(int64_t{k} * (statements - 1) / (kMaxPoints - 1)));
  }
  return points;
}

TEST_P(WritingOperationTest, KilledProcessLeavesTheAccountSetAsItWas) {
  const Operation& op = GetParam();
  SampleDb db;
  if (op.prepare) op.prepare(db);
  const std::string before = db.Dump();

  // How many statements the operation runs: killed past its last one, it finishes.
  // A clean run first fills the process-wide caches (the toolkit's data-type
  // catalogue stays as its first load left it, failed or not), as in the children.
  ASSERT_TRUE(op.run(*db.Clone()));
  int statements = 0;
  {
    auto probe = db.Clone();
    for (int n = 1; n <= kStatementLimit; ++n) {
      if (!RunWithFault(op, *probe, n).fired) break;
      statements = n;
    }
  }
  ASSERT_GT(statements, 0);

  for (int n : KillPoints(statements)) {
    auto victim = db.Clone();
    const SampleDb& target = *victim;
    int status = RunKilledAt(n, [&] { return op.run(target); });
    ASSERT_EQ(status, rt::data::testing::kKilledExitCode)
        << op.name << " was not killed at statement " << n << " of " << statements;
    const std::string after = victim->Dump();
    ASSERT_TRUE(SameContent(after, before))
        << op.name << " killed at statement " << n << " left work behind\n";
  }

  // Killed just past its last statement, it has finished and committed.
  auto survivor = db.Clone();
  const SampleDb& target = *survivor;
  EXPECT_EQ(RunKilledAt(statements + 1, [&] { return op.run(target); }), 0);
  EXPECT_FALSE(survivor->Dump() == before) << "the finished run changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Operations, WritingOperationTest, ::testing::ValuesIn(WritingOperations()),
                         OperationName);

// The kill switch of the environment, in the program as a user runs it: the
// process ends in the middle of closing the period and the file, reopened, holds
// the account set as it was.
TEST(KilledProgramTest, ClosePeriodKilledMidwayLeavesNothingAndRunsWholeAfterwards) {
  SampleDb db;
  const std::string before = db.Dump();
  auto victim = db.Clone();
  const std::vector<std::string> call = {
      "--db",        victim->Path(), "--json", "call", "R7MStdCostPublic.CPeriodic",
      "ClosePeriod", "@dsn"};
  for (int n : {1, 5, 20}) {
    ProgramOutcome killed = RunProgram(call, {{"R7M_TEST_KILL_AT", std::to_string(n)}});
    ASSERT_EQ(killed.exit_code, rt::data::testing::kKilledExitCode)
        << "statement " << n << ": " << killed.out << killed.err;
    const std::string after = victim->Dump();
    ASSERT_TRUE(SameContent(after, before));
  }
  ProgramOutcome whole = RunProgram(call);
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  EXPECT_EQ(whole.out.rfind("{\"result\": true,", 0), 0u) << whole.out;
  EXPECT_EQ(victim
                ->Value("SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND "
                        "FKey = 'CurrentPeriod'")
                .ToString(),
            "10");
}

}  // namespace
}  // namespace r7m::reliability
