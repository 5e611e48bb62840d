// The batches the operations send, compared byte for byte with the T-SQL that the
// suite's SQL Server tier knows: line breaks CR LF, blanks and comment lines as they
// are, so that the same text runs unchanged on SQL Server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/stdcost/cm_std_cost_public.h"
#include "src/stdcost/effect_blocks.h"
#include "tests/stdcost/scenario_support.h"
#include "tests/stdcost/expected_sql.h"

namespace r7m::stdcost::testing {
namespace {

// The batches of the operation, without the profile reads of the profile component
// and of the class's own GetSystemProfile (parameterised "?" queries).
std::vector<std::string> OwnBatches(const SqlTrace& trace) {
  std::vector<std::string> own;
  for (const std::string& text : trace.Work())
    if (text.find('?') == std::string::npos) own.push_back(text);
  return own;
}

void ExpectSame(const std::string& got, const std::string& want) {
  EXPECT_EQ(got, want) << FirstDifference(got, want);
}

TEST(SqlTextTest, UpdateICSystemProfileSendsItsThreeBatches) {
  AccountSet db;
  CMStdCostPublic service;
  SqlTrace trace;
  ASSERT_TRUE(service.UpdateICSystemProfile(db.Dsn()));
  const std::vector<std::string> sent = OwnBatches(trace);
  ASSERT_EQ(sent.size(), 3u);
  ExpectSame(sent[0], kIcBatch1);
  ExpectSame(sent[1], kIcBatch2);
  ExpectSame(sent[2], kIcBatch3);
}

TEST(SqlTextTest, StartStdCostSendsTheChecksAndTheSwitch) {
  AccountSet db;
  db.Exec(
      "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = "
      "'ICClosed'");
  CMStdCostPublic service;
  SqlTrace trace;
  ASSERT_EQ(service.StartStdCost(db.Dsn()), "");
  const std::vector<std::string> sent = OwnBatches(trace);
  // The inventory period 2011.01 runs from 2011-01-01 up to, not including, 2011-02-01.
  const std::vector<std::string> want = {
      "select count(1) from t_icitem where ftrack<>81",
      "select top 1 1  from t_Voucher WHERE FYear=2011 AND FPeriod=1 AND FTranType=820  \r\n"
      " Union All \r\n"
      " Select top 1 1  from t_makevouchtemp  WHERE FYear=2011 AND FPeriod=1\r\n"
      " Union All \r\n"
      " select top 1 1 From icstockbill where isNull(fvchinterid,0) >0 AND FDate>='2011-01-01T00:00:00' "
      "AND FDate<'2011-02-01T00:00:00'",
      std::string("update t_SubMessage set FName='标准成本法' where FInterID=81\r\n") +
          kStartBatch1Tail,
      kStartBatch2,
      "exec p_scm_StandardCost",
  };
  ASSERT_GE(sent.size(), want.size());
  // The calendar component's own query comes between the first two.
  std::vector<std::string> own;
  for (const std::string& text : sent)
    if (text.find("t_PeriodDate") == std::string::npos) own.push_back(text);
  ASSERT_EQ(own.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ExpectSame(own[i], want[i]);
}

TEST(SqlTextTest, StartStdCostRefusingForAnItemRunsOnlyTheCount) {
  AccountSet db;
  db.Exec(
      "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = "
      "'ICClosed'\n"
      "INSERT INTO t_ICItem (FItemID, FNumber, FTrack) VALUES (1, '1.01', 78)");
  CMStdCostPublic service;
  SqlTrace trace;
  EXPECT_NE(service.StartStdCost(db.Dsn()), "");
  EXPECT_EQ(OwnBatches(trace),
            std::vector<std::string>{"select count(1) from t_icitem where ftrack<>81"});
}

// Requisition 1001 of cost type 2 for 2011.01, with one qualifying item.
constexpr char kQualifyingItem[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FUnitID, FErpclsID, FPlanPrice, FPriceDecimal) "
    "VALUES (1, '1.01', 1, 1, 10, 2)\n"
    "INSERT INTO StdCost_ItemStdPrice (FID, FClassTypeID, FBillNo, FCostTypeID) VALUES (10, "
    "1010201, 'SP01', 2)\n"
    "INSERT INTO StdCost_ItemStdPriceEntry (FID, FIndex, FItemID, FStdPrice) VALUES (10, 1, 1, "
    "12)\n";

std::shared_ptr<rt::lumo::Dictionary> RequestPara() {
  return Para({{"CostTypeID", rt::Variant("2")},
               {"CurYear", rt::Variant("2011")},
               {"CurPeriod", rt::Variant("1")},
               {"InterID", rt::Variant(int32_t{1001})},
               {"ClassTypeID", rt::Variant(int32_t{1010203})},
               {"BillNo", rt::Variant("ER'01")},
               {"DatBegin", rt::Variant::Date(rt::DateSerial(2011, 1, 1))},
               {"DatEnd", rt::Variant("2011-01-31")}});
}

TEST(SqlTextTest, MakeStdCostEffectRequestSendsItsBatchesInOrder) {
  for (bool calculated : {true, false}) {
    SCOPED_TRACE(calculated ? "calculated" : "not calculated");
    AccountSet db;
    db.Exec(kQualifyingItem);
    if (calculated) db.Exec("INSERT INTO StdCost_CostCalCostTypeInfo (FCostTypeID) VALUES (2)");
    CMStdCostPublic service;
    SqlTrace trace;
    ASSERT_TRUE(service.MakeStdCostEffectRequest(db.Dsn(), RequestPara()));
    std::vector<std::string> want = {
        "SELECT 1 FROM stdcost_costcalcosttypeinfo WHERE FCostTypeID = 2",
        calculated ? kBatchACalculated : kBatchANotCalculated,
        kBatchB,
        kBatchC,
        " SELECT 1 FROM #StdCostEffectRequestData ",
        kBatchD,
        kBatchE,
        "DROP TABLE #TempICInvBal",
        "DROP TABLE #StdCostEffectRequestData",
    };
    if (calculated) want.push_back("DROP TABLE #StdCost_CostCalResultMatCost_2");
    const std::vector<std::string> sent = trace.Work();
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("statement " + std::to_string(i + 1));
      ExpectSame(sent[i], want[i]);
    }
  }
}

TEST(SqlTextTest, EffectBlocksAreTheKnownText) {
  rt::lumo::TextBuilder snapshot;
  AppendSnapshotBlock(snapshot, "2011.01");
  ExpectSame(snapshot.Text(), kBlock6);
  rt::lumo::TextBuilder promotion;
  AppendPromotionBlock(promotion, "2");
  ExpectSame(promotion.Text(), kBlock7);
  rt::lumo::TextBuilder hours;
  AppendHourRateBlock(hours, "2011", "1", "2");
  ExpectSame(hours.Text(), kBlock8);
}

}  // namespace
}  // namespace r7m::stdcost::testing
