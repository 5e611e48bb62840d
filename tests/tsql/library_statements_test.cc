// Every statement and batch that the library sends must parse and translate; on an
// account set made by the suite's own scripts, every one of them must also run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/script.h"
#include "runtime/tsql/generator.h"
#include "runtime/tsql/interpreter.h"
#include "tests/data/test_db.h"
#include "tests/tsql/suite_db.h"

namespace rt::tsql {
namespace {

using testing_support::InstallSuite;
using testing_support::kStatements;

TEST(LibraryStatementsTest, EveryStatementParsesAndTranslates) {
  auto generator = MakeSqliteGenerator();
  for (const auto& s : kStatements) {
    try {
      auto prepared = PrepareBatch(s.text, *generator);
      EXPECT_NE(prepared, nullptr) << s.name;
    } catch (const ComError& e) {
      ADD_FAILURE() << s.name << ": " << e.Number() << " " << e.Description();
    }
  }
}

TEST(LibraryStatementsTest, EveryStatementRunsOnTheSuiteDatabase) {
  data::testing_support::TempDatabase db;
  auto conn = db.Open();
  InstallSuite(*conn);
  // Statements that need a connection of their own: batch A without the flag makes
  // the same temporary table as batch A with it.
  const std::set<std::string> alone = {"batch A without the calculation flag"};
  const std::vector<Variant> markers = {Variant(int32_t{1}), Variant("A01"), Variant("x"),
                                        Variant(int32_t{1})};
  for (const auto& s : kStatements) {
    auto* target = conn.get();
    std::shared_ptr<data::Connection> own;
    if (alone.count(s.name)) {
      own = db.Open();
      target = own.get();
    }
    try {
      auto cmd = data::Command::Create();
      cmd->SetActiveConnection(Variant(
          ObjectPtr(std::static_pointer_cast<data::Connection>(target->shared_from_this()))));
      cmd->command_text = s.text;
      size_t count = 0;
      for (const char* p = s.text; *p; ++p) count += *p == '?';
      for (size_t i = 0; i < count; ++i)
        cmd->GetParameters().Append(
            cmd->CreateParameter("", data::kAdVariant, data::kParamInput, 0, markers[i]));
      cmd->Execute();
    } catch (const ComError& e) {
      ADD_FAILURE() << s.name << ": " << e.Number() << " " << e.Description();
    }
  }
}

}  // namespace
}  // namespace rt::tsql
