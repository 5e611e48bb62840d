// The suite's own scripts load through the dialect engine, and their procedures
// answer the typed stored-procedure calls the library makes.
#include <gtest/gtest.h>

#include "runtime/data/ado.h"
#include "tests/data/test_db.h"
#include "tests/tsql/suite_db.h"

namespace rt::tsql {
namespace {

using namespace rt::data;

// Each test gets a new temporary database with the suite's scripts installed in SetUp, so no test
// sees another test's rows.
class SuiteScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = db_.Open();
    testing_support::InstallSuite(*conn_);
  }
  std::shared_ptr<Command> Procedure(const char* name) {
    return data::testing_support::ProcedureCommand(conn_, name);
  }
  // db_ is declared before conn_, so conn_ is destroyed first and the connection goes away before
  // its temporary database.
  data::testing_support::TempDatabase db_;
  std::shared_ptr<Connection> conn_;
};

TEST_F(SuiteScriptsTest, PeriodFromDateGivesYearAndPeriodThroughOutputs) {
  auto cmd = Procedure("sp_PeriodFromDate");
  auto& p = cmd->GetParameters();
  // Parameters bind by position: the date 2011-05-31 18:00 goes in, and the two outputs at indexes
  // 1 and 2 receive year 2011 and period 5.
  p.Append(cmd->CreateParameter("", kAdDBTimeStamp, kParamInput, 0,
                                Variant::Date(DateSerial(2011, 5, 31, 18, 0, 0))));
  p.Append(cmd->CreateParameter("", kAdInteger, kParamOutput, 0));
  p.Append(cmd->CreateParameter("", kAdInteger, kParamOutput, 0));
  cmd->Execute();
  EXPECT_EQ(p.Item(Variant(1))->value.ToLong(), 2011);
  EXPECT_EQ(p.Item(Variant(2))->value.ToLong(), 5);
}

TEST_F(SuiteScriptsTest, ObjectInUsedAnswersByItsReturnValue) {
  conn_->Execute(
      "INSERT INTO ICStockBillEntry (FInterID, FItemID, FUnitID, FQty) VALUES (1, 42, 1, 1)");
  for (int item : {42, 43}) {
    auto cmd = Procedure("sp_ObjectInUsed");
    auto& p = cmd->GetParameters();
    // The return value is appended first, so it is Item(0). Only item 42 has a stock bill entry,
    // so 42 answers 1 and 43 answers 0.
    p.Append(cmd->CreateParameter("", kAdInteger, kParamReturnValue));
    p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(4)));
    p.Append(cmd->CreateParameter("", kAdInteger, kParamInput, 0, Variant(item)));
    cmd->Execute();
    EXPECT_EQ(p.Item(Variant(0))->value.ToLong(), item == 42 ? 1 : 0) << item;
  }
}

TEST_F(SuiteScriptsTest, StandardCostProcedureRunsTwiceWithTheSameEndState) {
  // Running the procedure twice and then finding exactly one strategy row shows that the second
  // run adds no duplicate.
  for (int i = 0; i < 2; ++i) conn_->Execute("exec p_scm_StandardCost");
  auto rs = conn_->Execute(
      "SELECT COUNT(*) FROM t_SystemProfile WHERE FCategory = 'stdcost' AND FKey = "
      "'StdCostStrategy'");
  EXPECT_EQ(rs->FieldValue(Variant(0)).ToLong(), 1);
}

}  // namespace
}  // namespace rt::tsql
