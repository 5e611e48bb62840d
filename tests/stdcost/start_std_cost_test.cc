// StartStdCost on small account sets: the five refusals, the voucher check's date
// range, and the switch itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runtime/com/error.h"
#include "runtime/com/registry.h"
#include "runtime/lumo/lumo.h"
#include "src/stdcost/cm_std_cost_public.h"
#include "tests/stdcost/scenario_support.h"

namespace r7m::stdcost::testing {
namespace {

constexpr char kItemsMessage[] =
    "账套内存在非计划价的物料，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新账套"
    "之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kEstimateMessage[] =
    "账套内存货核算参数“外购入库生成暂估冲回凭证”已选择，不符合标准成本体系应用要求，不能应用标"
    "准成本体系。建议结转新账套之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kVoucherMessage[] =
    "账套内当期已有生成凭证的单据，不符合标准成本体系应用要求，不能应用标准成本体系。建议结转新"
    "账套之后启用标准成本体系，或使用原有实际成本体系。";
constexpr char kOpeningMessage[] = "仓存模块存在初始化余额，不能启用标准成本体系。";
constexpr char kStockBillMessage[] = "仓存模块存在库存单据，不能启用标准成本体系。";
constexpr char kTag[] = "R7MStdCostPublic.CMStdCostPublic.StartStdCost";

// Three items, two cost centres (one of each type), the inventory period 2011.01.
// Items 1 and 2 have payables accounts; item 2 is costed by moving average.
constexpr char kSeed[] =
    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FTrack, FPlanPrice, FStandardCost, "
    "FPOVAcctID, FAPAcctID) VALUES\n"
    "  (1, '1.01', N'钢板', 81, 12.5, 0, NULL, 1001),\n"
    "  (2, '1.02', N'螺栓', 77, 3.25, 1, 9, 1002),\n"
    "  (3, '2.01', N'机架', 81, 7, 0, NULL, NULL)\n"
    "INSERT INTO t_Item (FItemID, FItemClassID, FNumber, FName, FDeleted) VALUES\n"
    "  (301, 2, 'CC01', N'机加车间', 0), (302, 2, 'CC02', N'机修车间', 0)\n"
    "INSERT INTO t_BASE_CostCenter (FItemID, FNumber, FName, FCCType, FDeleted) VALUES\n"
    "  (301, 'CC01', N'机加车间', 62901, 0), (302, 'CC02', N'机修车间', 62902, 0)\n"
    "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'StdCost' AND FKey = "
    "'StdCostStrategy'\n";

constexpr char kInventoryClosed[] =
    "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'ICClosed'\n"
    "UPDATE t_ICItem SET FTrack = 81\n";

struct Refusal {
  const char* name;
  const char* setup;
  const char* message;
};

const Refusal kRefusals[] = {
    {"item not at planned price",
     "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'ICClosed'",
     kItemsMessage},
    {"estimate reversal vouchers",
     "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'ICClosed'\n"
     "UPDATE t_ICItem SET FTrack = 81\n"
     "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = "
     "'MakeZanGuVoucher'",
     kEstimateMessage},
    {"voucher of the period",
     "UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'ICClosed'\n"
     "UPDATE t_ICItem SET FTrack = 81\n"
     "INSERT INTO t_Voucher (FDate, FYear, FPeriod, FNumber, FTranType) VALUES ('2011-01-15', "
     "2011, 1, 1, 820)",
     kVoucherMessage},
    {"opening balances",
     "INSERT INTO ICInvInitial (FItemID, FStockID, FBegQty, FBegBal) VALUES (1, 1, 2, 25)",
     kOpeningMessage},
    {"stock bills",
     "INSERT INTO ICStockBill (FInterID, FBillNo, FTranType, FDate) VALUES (1, 'WIN000001', 1, "
     "'2011-01-05')\n"
     "INSERT INTO ICStockBillEntry (FInterID, FItemID, FQty) VALUES (1, 1, 2)",
     kStockBillMessage},
};

TEST(StartStdCostTest, RefusesWithTheReasonInTheCallersLanguageAndWritesNothing) {
  for (const Refusal& r : kRefusals) {
    for (const std::string language : {"chs", "en"}) {
      SCOPED_TRACE(std::string(r.name) + " / " + language);
      AccountSet db;
      db.Exec(kSeed);
      db.Exec(r.setup);
      const std::string before = db.Dump();
      CMStdCostPublic service;
      const std::string answer = service.StartStdCost(db.Dsn(language));
      if (language == "chs") {
        EXPECT_EQ(answer, r.message);
      } else {
        EXPECT_EQ(answer, LoaderText(r.message, language));
        EXPECT_NE(answer, r.message) << "the catalogue has no text for it";
      }
      EXPECT_EQ(db.Dump(), before);
    }
  }
}

TEST(StartStdCostTest, EnablesStandardCosting) {
  AccountSet db;
  db.Exec(kSeed);
  CMStdCostPublic service;
  EXPECT_EQ(service.StartStdCost(db.Dsn()), "");

  // Every item planned-price costed, its plan price its standard cost, its payables
  // account its purchase-variance account.
  auto items =
      db.Rows("SELECT FItemID, FTrack, FStandardCost, FPOVAcctID FROM t_ICItem ORDER BY FItemID");
  ASSERT_EQ(items.size(), 3u);
  const char* expected[][4] = {
      {"1", "81", "12.5", "1001"}, {"2", "81", "3.25", "1002"}, {"3", "81", "7", "<null>"}};
  for (size_t i = 0; i < items.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Shown(items[i][c]), expected[i][c]) << i << "," << c;

  EXPECT_EQ(db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81"), "标准成本法");
  EXPECT_EQ(db.Text("SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = "
                    "'StdCostStrategy'"),
            "0");
  // Cost centres of the second type and their base items are retired, the others stay.
  EXPECT_EQ(db.Number("SELECT FDeleted FROM t_BASE_CostCenter WHERE FItemID = 302"), 1);
  EXPECT_EQ(db.Number("SELECT FDeleted FROM t_Item WHERE FItemID = 302"), 1);
  EXPECT_EQ(db.Number("SELECT FDeleted FROM t_BASE_CostCenter WHERE FItemID = 301"), 0);
  EXPECT_EQ(db.Number("SELECT FDeleted FROM t_Item WHERE FItemID = 301"), 0);
  // The database's set-up procedure ran: every item has its standard and material rows.
  EXPECT_EQ(db.Count("t_ICItemStandard"), 3);
  EXPECT_EQ(db.Count("t_ICItemMaterial"), 3);
  EXPECT_EQ(db.Number("SELECT FStandardCost FROM t_ICItemStandard WHERE FItemID = 2"), 3.25);
}

TEST(StartStdCostTest, NamesTheStandardCostMethodInTheCallersLanguage) {
  AccountSet db;
  db.Exec(kSeed);
  CMStdCostPublic service;
  EXPECT_EQ(service.StartStdCost(db.Dsn("en")), "");
  const std::string name = db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81");
  EXPECT_EQ(name, LoaderText("标准成本法", "en"));
  EXPECT_NE(name, "标准成本法");
}

struct VoucherCase {
  const char* name;
  const char* rows;
  bool blocks;
};

// The inventory period 2011.01 runs from 2011-01-01 to 2011-01-31.
const VoucherCase kVoucherCases[] = {
    {"voucher being made in the period",
     "INSERT INTO t_MakeVouchTemp (FInterID, FTranType, FYear, FPeriod) VALUES (1, 1, 2011, 1)",
     true},
    {"voucher of type 820 in the next period",
     "INSERT INTO t_Voucher (FYear, FPeriod, FTranType) VALUES (2011, 2, 820)", false},
    {"voucher of another type in the period",
     "INSERT INTO t_Voucher (FYear, FPeriod, FTranType) VALUES (2011, 1, 821)", false},
    {"bill with voucher on the first day",
     "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (1, 1, "
     "'2011-01-01', 5)",
     true},
    {"bill with voucher late on the last day",
     "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (1, 1, "
     "'2011-01-31 16:45:00', 5)",
     true},
    {"bill with voucher the day after the last",
     "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (1, 1, "
     "'2011-02-01', 5)",
     false},
    {"bill with voucher the day before the first",
     "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (1, 1, "
     "'2010-12-31', 5)",
     false},
    {"bill without voucher in the period",
     "INSERT INTO ICStockBill (FInterID, FTranType, FDate, FVchInterID) VALUES (1, 1, "
     "'2011-01-10', 0)",
     false},
};

TEST(StartStdCostTest, VoucherCheckCoversExactlyTheInventoryPeriod) {
  for (const VoucherCase& c : kVoucherCases) {
    SCOPED_TRACE(c.name);
    AccountSet db;
    db.Exec(kSeed);
    db.Exec(kInventoryClosed);
    db.Exec(c.rows);
    CMStdCostPublic service;
    const std::string answer = service.StartStdCost(db.Dsn());
    if (c.blocks) {
      EXPECT_EQ(answer, kVoucherMessage);
      EXPECT_EQ(db.Number("SELECT FStandardCost FROM t_ICItem WHERE FItemID = 1"), 0);
      EXPECT_EQ(db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81"), "计划成本法");
    } else {
      EXPECT_EQ(answer, "");
      EXPECT_EQ(db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81"), "标准成本法");
      EXPECT_EQ(db.Number("SELECT FStandardCost FROM t_ICItem WHERE FItemID = 1"), 12.5);
    }
  }
}

// A calendar component that answers without error; `fill` writes the dates it gives.
class StandInCalendar : public rt::Object {
 public:
  explicit StandInCalendar(std::function<void(std::span<rt::Variant>)> fill)
      : fill_(std::move(fill)) {}
  std::string ClassName() const override { return "clsAlmanac"; }
  rt::Variant Invoke(std::string_view, rt::CallKind, std::span<rt::Variant> args) override {
    fill_(args);
    return rt::Variant(true);
  }

 private:
  std::function<void(std::span<rt::Variant>)> fill_;
};

class CalendarStandIn {
 public:
  explicit CalendarStandIn(std::function<void(std::span<rt::Variant>)> fill) {
    rt::Registry::Instance().Override("Almanac.clsAlmanac",
                                      [fill] { return std::make_shared<StandInCalendar>(fill); });
  }
  ~CalendarStandIn() { rt::Registry::Instance().RemoveOverride("Almanac.clsAlmanac"); }
};

constexpr char kNoDatesMessage[] =
    "总账日历中没有存货核算当前期间（%1年第%2期）的起止日期，不能启用标准成本体系。";

TEST(StartStdCostTest, RefusesInTheCallersLanguageWhenTheCalendarGivesNoDates) {
  struct Case {
    const char* name;
    std::function<void(std::span<rt::Variant>)> fill;  // none: the suite's calendar
    int32_t year = 2011;
  };
  const Case cases[] = {
      // The suite's calendar refuses a period it has no row for.
      {"period not in the calendar", nullptr, 2099},
      {"neither date", [](std::span<rt::Variant>) {}},
      {"no last day",
       [](std::span<rt::Variant> a) { a[3] = rt::Variant::Date(rt::DateSerial(2011, 1, 1)); }},
      {"last day before the first",
       [](std::span<rt::Variant> a) {
         a[3] = rt::Variant::Date(rt::DateSerial(2011, 1, 31));
         a[4] = rt::Variant::Date(rt::DateSerial(2011, 1, 1));
       }},
  };
  for (const Case& c : cases) {
    for (const char* language : {"chs", "cht", "en"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + language);
      AccountSet db;
      db.Exec(kSeed);
      db.Exec(kInventoryClosed);
      const int32_t year = c.year;
      db.Exec("UPDATE t_SystemProfile SET FValue = '" + std::to_string(year) +
              "' WHERE FCategory = 'IC' AND FKey = 'CurrentYear'");
      const std::string before = db.Dump();
      std::optional<CalendarStandIn> calendar;
      if (c.fill) calendar.emplace(c.fill);
      CMStdCostPublic service;
      const std::string expected = rt::lumo::FillParams(
          LoaderText(kNoDatesMessage, language), {rt::Variant(year), rt::Variant(int32_t{1})});
      EXPECT_EQ(service.StartStdCost(db.Dsn(language)), expected);
      EXPECT_NE(expected.find(std::to_string(year)), std::string::npos) << expected;
      if (std::string(language) != "chs") {
        EXPECT_EQ(expected.find("总账"), std::string::npos);
      }
      EXPECT_EQ(db.Dump(), before);
    }
  }
}

TEST(StartStdCostTest, ADatabaseFailureInsideTheCalendarIsNotReportedAsNoDates) {
  AccountSet db;
  db.Exec(kSeed);
  db.Exec(kInventoryClosed);
  const std::string before = db.Dump();
  CalendarStandIn calendar([](std::span<rt::Variant>) {
    throw rt::ComError(-2147217865, "Microsoft OLE DB Provider for SQL Server",
                       "Invalid object name 't_PeriodDate'.");
  });
  CMStdCostPublic service;
  try {
    service.StartStdCost(db.Dsn("en"));
    ADD_FAILURE() << "no error";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), -2147217865);
    EXPECT_EQ(e.Description(), "Invalid object name 't_PeriodDate'.");
    EXPECT_EQ(e.Source(), std::string(kTag) + "\r\nMicrosoft OLE DB Provider for SQL Server");
  }
  EXPECT_EQ(db.Dump(), before);
}

// The costing method's name is written into SQL with its quotes doubled, whatever a
// catalogue makes of it.
TEST(StartStdCostTest, AMethodNameWithQuotesIsWrittenAsTheCatalogueGivesIt) {
  const char* names[] = {"Coût d'achat standard",
                         "x' where 1=0 update t_SystemProfile set FValue='9' --"};
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("r7m_catalogue_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    {
      std::ofstream po(folder / "VqCost.fr.po");
      po << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         << "msgid \"标准成本法\"\nmsgstr \"" << name << "\"\n";
    }
    ::setenv("R7M_RESOURCE_DIR", folder.c_str(), 1);
    AccountSet db;
    db.Exec(kSeed);
    const std::string profile_before =
        db.Text("SELECT COUNT(*) FROM t_SystemProfile WHERE FValue = '9'");
    CMStdCostPublic service;
    EXPECT_EQ(service.StartStdCost(db.Dsn("fr")), "");
    ::unsetenv("R7M_RESOURCE_DIR");
    EXPECT_EQ(db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81"), name);
    EXPECT_EQ(db.Text("SELECT COUNT(*) FROM t_SystemProfile WHERE FValue = '9'"), profile_before);
  }
  std::filesystem::remove_all(folder);
}

TEST(StartStdCostTest, ReadsTheInventoryFlagsAsNumbers) {
  struct Case {
    const char* name;
    const char* closed;
    const char* estimate;
    bool item_not_planned;
    const char* answer;
  };
  const Case cases[] = {
      // Open inventory: the estimate-reversal option is not a reason to refuse.
      {"open with estimate vouchers on", "0", "1", false, ""},
      {"\"01\" is closed", "01", "0", true, kItemsMessage},
      {"\"1.0\" is closed", "1.0", "0", true, kItemsMessage},
      {"\"2\" is open", "2", "0", true, ""},
      {"closed with estimate vouchers \"01\"", "1", "01", false, kEstimateMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountSet db;
    db.Exec(kSeed);
    db.Exec(std::string("UPDATE t_SystemProfile SET FValue = '") + c.closed +
            "' WHERE FCategory = 'IC' AND FKey = 'ICClosed'\n"
            "UPDATE t_SystemProfile SET FValue = '" +
            c.estimate + "' WHERE FCategory = 'IC' AND FKey = 'MakeZanGuVoucher'");
    if (!c.item_not_planned) db.Exec("UPDATE t_ICItem SET FTrack = 81");
    CMStdCostPublic service;
    EXPECT_EQ(service.StartStdCost(db.Dsn()), c.answer);
    EXPECT_EQ(db.Text("SELECT FName FROM t_SubMessage WHERE FInterID = 81"),
              *c.answer ? "计划成本法" : "标准成本法");
  }
}

// A profile component that fails with a help reference.
class FailingProfile : public rt::Object {
 public:
  std::string ClassName() const override { return "FailingProfile"; }
  rt::Variant Invoke(std::string_view, rt::CallKind, std::span<rt::Variant>) override {
    throw rt::ComError(1234, "ZephBase.SystemProfile", "profile store unavailable", "zeph.chm", 77);
  }
};

TEST(StartStdCostTest, ChainsAComponentErrorBehindItsTagWithoutTheHelpReference) {
  AccountSet db;
  db.Exec(kSeed);
  const std::string before = db.Dump();
  rt::Registry::Instance().Override("ZephBase.SystemProfile",
                                    [] { return std::make_shared<FailingProfile>(); });
  CMStdCostPublic service;
  try {
    service.StartStdCost(db.Dsn());
    ADD_FAILURE() << "no error";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), 1234);
    EXPECT_EQ(e.Description(), "profile store unavailable");
    EXPECT_EQ(e.Source(), std::string(kTag) +
                              "\r\nZephBase.SystemProfile\r\n"
                              "R7MStdCostPublic.CMStdCostPublic.GetSystemProfile");
    EXPECT_EQ(e.HelpFile(), "");
    EXPECT_EQ(e.HelpContext(), 0);
  }
  rt::Registry::Instance().RemoveOverride("ZephBase.SystemProfile");
  EXPECT_EQ(db.Dump(), before);
}

}  // namespace
}  // namespace r7m::stdcost::testing
