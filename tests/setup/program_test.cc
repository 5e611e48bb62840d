// The program's init and sql commands, run as a user runs them from a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/setup/setup_test_support.h"

namespace suite::setup {
namespace {

using testing::DatabaseDigest;
using testing::RunStdcost;
using testing::SuiteTables;
using testing::TempDatabase;

// init --sample 20 creates 20 items and says so; sql prints a text table by default and JSON when
// --json is given.
TEST(StdcostInit, SampleThenSqlAsTableAndJson) {
  TempDatabase db("demo");
  std::string out, err;
  // RunStdcost returns the exit status and fills out and err; 0 is success.
  ASSERT_EQ(RunStdcost({"--db", db.Path(), "init", "--sample", "20"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("20 items"), std::string::npos) << out;

  ASSERT_EQ(RunStdcost({"--db", db.Path(), "sql", "select count(*) from t_ICItem"}, &out, &err), 0)
      << err;
  // A header, a rule, the count right-aligned, the row count.
  EXPECT_NE(out.find("\n---"), std::string::npos) << out;
  // The single count is right-aligned under the rule and followed by the row count.
  EXPECT_NE(out.find(" 20\n(1 row)\n"), std::string::npos) << out;

  // --json, like --db, is given before the command name.
  ASSERT_EQ(RunStdcost({"--db", db.Path(), "--json", "sql",
                        "SELECT FItemID, FName, FPlanPrice FROM t_ICItem WHERE FItemID <= 100002 "
                        "ORDER BY FItemID"},
                       &out, &err),
            0)
      << err;
  // The JSON has "columns", the column names, and "rows", one array per row in column order; the
  // first row has id 100001, and the filter up to 100002 gives two rows.
  auto json = nlohmann::json::parse(out);
  EXPECT_EQ(json["columns"], nlohmann::json({"FItemID", "FName", "FPlanPrice"}));
  ASSERT_EQ(json["rows"].size(), 2u);
  EXPECT_EQ(json["rows"][0][0], 100001);
  // Values keep their types: the name is a string and the price a number.
  EXPECT_TRUE(json["rows"][0][1].is_string());
  EXPECT_TRUE(json["rows"][0][2].is_number());

  // A batch without a result set gives empty lists.
  ASSERT_EQ(RunStdcost({"--db", db.Path(), "--json", "sql",
                        "UPDATE t_ICItem SET FModel = 'X-1' WHERE FItemID = 100001"},
                       &out, &err),
            0)
      << err;
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::parse(R"({"columns": [], "rows": []})"));
}

// Two databases initialised with the same size and seed must give the same digest over the same
// tables.
TEST(StdcostInit, SameSeedSameDatabaseFromTheShell) {
  TempDatabase a("a"), b("b");
  std::string out, err;
  for (const TempDatabase* db : {&a, &b})
    ASSERT_EQ(RunStdcost({"--db", db->Path(), "init", "--sample", "25", "--seed", "9"}, &out, &err),
              0)
        << err;
  EXPECT_EQ(DatabaseDigest(*a.Open(), SuiteTables({1, 2})),
            DatabaseDigest(*b.Open(), SuiteTables({1, 2})));
}

TEST(StdcostInit, RefusesADatabaseThatHasTheSchema) {
  TempDatabase db("again");
  std::string out, err;
  ASSERT_EQ(RunStdcost({"--db", db.Path(), "init"}, &out, &err), 0) << err;
  std::string before = DatabaseDigest(*db.Open(), SuiteTables({1}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--db", db.Path(), "init"},
        std::vector<std::string>{"--db", db.Path(), "init", "--sample", "12"}}) {
    // Each refusal, with or without --sample, exits with 1 and explains itself on stderr; the
    // digest check after the loop shows nothing changed.
    EXPECT_EQ(RunStdcost(args, &out, &err), 1);
    EXPECT_NE(err.find("already holds the suite's tables"), std::string::npos) << err;
  }
  EXPECT_EQ(DatabaseDigest(*db.Open(), SuiteTables({1})), before);
  EXPECT_TRUE(std::filesystem::exists(db.Path()));

  // With --json the refusal is the error object on stdout.
  EXPECT_EQ(RunStdcost({"--db", db.Path(), "--json", "init"}, &out, &err), 1);
  auto json = nlohmann::json::parse(out);
  EXPECT_EQ(json["error"]["source"], "SuiteSetup.Installer");
}

// Usage errors exit with 2: --sample with no value, zero or a non-number; --seed without --sample;
// an unknown option; no --db; sql with no statement or more than one.
TEST(StdcostInit, UsageAndSqlErrors) {
  TempDatabase db("usage");
  std::string out, err;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--db", db.Path(), "init", "--sample"}, 2},
      {{"--db", db.Path(), "init", "--sample", "0"}, 2},
      {{"--db", db.Path(), "init", "--sample", "12x"}, 2},
      {{"--db", db.Path(), "init", "--seed", "4"}, 2},
      {{"--db", db.Path(), "init", "--force"}, 2},
      {{"init"}, 2},
      {{"--db", db.Path(), "sql"}, 2},
      {{"--db", db.Path(), "sql", "SELECT 1", "SELECT 2"}, 2},
  };
  for (const Case& c : cases) {
    // The last argument labels the failing case.
    EXPECT_EQ(RunStdcost(c.args, &out, &err), c.status) << c.args.back();
  }
  // None of them made a database file.
  EXPECT_FALSE(std::filesystem::exists(db.Path()));

  // After a real init, SQL errors exit with 1 and report on stderr.
  ASSERT_EQ(RunStdcost({"--db", db.Path(), "init"}, &out, &err), 0) << err;
  EXPECT_EQ(RunStdcost({"--db", db.Path(), "sql", "SELECT FNope FROM t_ICItem"}, &out, &err), 1);
  EXPECT_FALSE(err.empty());
  // A failing batch keeps none of its changes.
  EXPECT_EQ(RunStdcost(
                {"--db", db.Path(), "sql",
                 "INSERT INTO t_MeasureUnit (FMeasureUnitID, FNumber, FName) VALUES (1, 'A', 'A')\n"
                 "SELECT FNope FROM t_ICItem"},
                &out, &err),
            1);
  ASSERT_EQ(
      RunStdcost({"--db", db.Path(), "--json", "sql", "SELECT COUNT(*) AS n FROM t_MeasureUnit"},
                 &out, &err),
      0);
  // The insert from the failed batch was undone, and a plain init leaves t_MeasureUnit empty, so
  // the count is 0.
  EXPECT_EQ(nlohmann::json::parse(out)["rows"][0][0], 0);
}

}  // namespace
}  // namespace suite::setup
