// The embedded scripts and how the installer cuts them into batches.
#include "suite/setup/scripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace suite::setup {
namespace {

std::string ReadSourceFile(const std::string& relative) {
  // Binary mode keeps CR bytes, so the comparison is byte for byte. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(std::string(R7M_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SetupScripts, EmbeddedTextsAreTheFilesByteForByte) {
  const std::vector<std::pair<Script, std::string>> scripts = {
      {Script::kSchema, "suite/db/schema.sql"},
      {Script::kComponents, "suite/db/components.sql"},
      {Script::kProcedures, "suite/db/procedures.sql"},
      {Script::kRefdata, "suite/db/refdata.sql"},
      {Script::kCostTypeTables, "suite/db/costtype_tables.sql"}};
  for (const auto& [script, path] : scripts) {
    std::string file = ReadSourceFile(path);
    // components.sql is optional: an account set without the components' tables still
    // installs, its script embedded empty.
    if (script != Script::kComponents) {
      // A required script that reads empty stops the test here rather than comparing against
      // nothing.
      ASSERT_FALSE(file.empty()) << path;
    }
    EXPECT_EQ(ScriptText(script), file) << path;
  }
}

TEST(SetupScripts, SplitsAtGoLinesOnly) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> batches;
  };
  // A GO line matches in any case, with surrounding blanks and a trailing CR, and is dropped
  // itself. GO inside a line, as in GOTO or a comment, is text. Batches holding only comments and
  // blank lines are dropped, while comments before a statement are kept with it.
  const std::vector<Case> cases = {
      {"plain", "SELECT 1\nGO\nSELECT 2\nGO\n", {"SELECT 1\n", "SELECT 2\n"}},
      {"no final GO", "SELECT 1\nGO\nSELECT 2", {"SELECT 1\n", "SELECT 2"}},
      {"GO in other case and blanks",
       "SELECT 1\n  go \r\nSELECT 2\n",
       {"SELECT 1\n", "SELECT 2\n"}},
      {"GO inside a line is text",
       "SELECT 'GO'\nGOTO x\n-- GO\n",
       {"SELECT 'GO'\nGOTO x\n-- GO\n"}},
      {"comment-only batches dropped",
       "-- header\n\nGO\nSELECT 1\nGO\n-- trailer\n",
       {"SELECT 1\n"}},
      {"comments kept with a statement", "-- why\nSELECT 1\nGO\n", {"-- why\nSELECT 1\n"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitBatches(c.text), c.batches) << c.name;
}

TEST(SetupScripts, PlaceholdersAreReplacedEverywhere) {
  std::string tables = ReplaceAll(ScriptText(Script::kCostTypeTables), "{COSTTYPEID}", "7");
  EXPECT_EQ(tables.find("{COSTTYPEID}"), std::string::npos);
  EXPECT_NE(tables.find("StdCost_CostCalResultMatCost_7"), std::string::npos);
  // The cost-type script creates 9 tables.
  EXPECT_EQ(CreatedTables(tables).size(), 9u);

  std::string refdata = ReplaceAll(ScriptText(Script::kRefdata), "{DBMSNAME}", "SQLite");
  EXPECT_EQ(refdata.find("{DBMSNAME}"), std::string::npos);
  EXPECT_NE(refdata.find("FDBMSName = N'SQLite'"), std::string::npos);
  // Only the last batch depends on the engine.
  std::vector<std::string> batches = SplitBatches(refdata);
  ASSERT_FALSE(batches.empty());
  // The engine name must appear in the last batch.
  EXPECT_NE(batches.back().find("N'SQLite'"), std::string::npos);
  // Replacement text is inserted as it stands, so quotes in it are not doubled.
  EXPECT_EQ(ReplaceAll("a{X}b{X}", "{X}", "''"), "a''b''");
}

TEST(SetupScripts, CreatedTablesListsTheSchema) {
  std::vector<std::string> tables = CreatedTables(ScriptText(Script::kSchema));
  EXPECT_GT(tables.size(), 60u);
  // CreatedTables keeps script order, so the schema's first table comes first.
  EXPECT_EQ(tables.front(), "t_SystemProfile");
  EXPECT_NE(std::find(tables.begin(), tables.end(), "StdCost_ItemStdPriceEntry_History"),
            tables.end());
  // A mention in a comment is not a table.
  EXPECT_EQ(CreatedTables("-- CREATE TABLE nope\nCREATE TABLE yes\n(a INT)\n"),
            std::vector<std::string>{"yes"});
}

}  // namespace
}  // namespace suite::setup
