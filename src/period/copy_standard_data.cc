// CopyStandardData: the standard-data and custom-expense standard-data bills of the
// period being closed are copied into the new period, each copy with a new
// identifier and a new bill number.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/registry.h"
#include "src/context/connection_guard.h"
#include "src/period/c_periodic.h"

namespace r7m {
namespace {

constexpr int32_t kStandardDataBillType = 1010200;
constexpr int32_t kCustomExpStdDataBillType = 1010205;
constexpr char kBillCodeRuleProgId[] = "R7MBillCodeRule.clsBillCodeRule";

// A copied text value as a literal: between single quotes with its own quotes
// doubled, so that a note such as "Bob's" is copied as it is and cannot end the
// literal early; a column without a value is copied as NULL.
std::string TextLiteral(const rt::Variant& value) {
  if (value.IsNull()) return "NULL";
  std::string text = value.ToString();
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  literal += "'";
  return literal;
}

// A copied number as a literal, in decimal. A column without a value is copied as
// NULL; a number that a provider hands back as text is quoted like any text, so
// the database converts it and nothing of it is read as SQL.
std::string NumberLiteral(const rt::Variant& value) {
  if (value.IsNull()) return "NULL";
  if (value.IsString()) return TextLiteral(value);
  return value.ToString();
}

rt::Variant Now() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return rt::Variant::Date(rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          local.tm_hour, local.tm_min, local.tm_sec));
}

// The first identifier of the copies: one above the largest in use, 2 on an empty
// table (the query's fallback is 1).
int32_t FirstNewId(rt::data::Connection& connection, const std::string& query) {
  std::shared_ptr<rt::data::Recordset> rs = connection.Execute(query);
  if (rs != nullptr && rs->RecordCount() == 1)
    return rs->FieldValue(rt::Variant("MaxID")).ToLong() + 1;
  return 1;
}

// Asks the bill-number component for one new number. The request the call leaves
// in its second argument is the one passed on the next call.
std::string NewBillNumber(const rt::ObjectPtr& bill_code_rule, std::vector<rt::Variant>& args) {
  return bill_code_rule->Invoke("GetNewBillID", rt::CallKind::kMethod, args).ToString();
}

std::vector<rt::Variant> BillNumberArgs(const std::string& connect_text, int32_t bill_type) {
  auto request = std::make_shared<rt::lumo::Dictionary>();
  request->SetValue("FBillType", rt::Variant(bill_type));
  request->SetValue("FDate", Now());
  return {rt::Variant(connect_text), rt::Variant(rt::ObjectPtr(request)), rt::Variant(true)};
}

}  // namespace

void CPeriodic::CopyStandardData(const std::string& sDsn,
                                 const std::shared_ptr<rt::lumo::Dictionary>& period) {
  BindContext(sDsn);
  ConnectionGuard connection(mDataSource->Connection());
  const std::string language = mParse->LanguageID();

  const std::string old_year_period = period->Value("OldYearPeriod").ToString();
  const std::string new_year_period = TextLiteral(period->Value("NewYearPeriod"));
  const std::string new_year = period->Value("NewYear").ToString();
  const std::string new_period = period->Value("NewPeriod").ToString();

  // Standard data.
  int32_t new_id =
      FirstNewId(*connection, " select isnull(max(FID),1) MaxID from StdCost_StandardData ");
  const std::string connect_text =
      "ConnectString={" + connection->ConnectionString() + "};Language=" + language;
  auto sql = std::make_shared<rt::lumo::TextBuilder>();

  std::shared_ptr<rt::data::Recordset> rs = connection->Execute(
      std::string("select M.*,E.FIndex,FCostCenterID,FQty,FNote from StdCost_StandardData M ") +
      " inner join StdCost_StandardDataEntry E on E.FID = M.FID " + " where M.FYearPeriod = '" +
      old_year_period + "'");
  if (rs != nullptr) {
    rt::ObjectPtr bill_code_rule = rt::CreateObject(kBillCodeRuleProgId);
    std::vector<rt::Variant> args = BillNumberArgs(connect_text, kStandardDataBillType);
    // One bill per entry row: a bill with three entries becomes three bills.
    for (; !rs->IsEOF(); rs->MoveNext()) {
      auto field = [&](const char* name) { return rs->FieldValue(rt::Variant(name)); };
      const std::string bill_no = TextLiteral(rt::Variant(NewBillNumber(bill_code_rule, args)));
      const std::string id = std::to_string(new_id);
      sql->Append(
          " insert into StdCost_StandardData(FID,FClassTypeID,FBillNo,FStandardID,FStandardNum,");
      sql->Append(" FStandardName,FYearPeriod,FUser,FISImport)");
      sql->Append("values(" + id + "," + NumberLiteral(field("FClassTypeID")) + "," + bill_no +
                  "," + NumberLiteral(field("FStandardID")) + "," +
                  TextLiteral(field("FStandardNum")) + "," + TextLiteral(field("FStandardName")) +
                  "," + new_year_period + "," + NumberLiteral(field("FUser")) + ",0)");
      sql->Append(" insert into StdCost_StandardDataEntry(FID,FIndex,FCostCenterID,FQty,FNote)");
      sql->Append("values(" + id + "," + NumberLiteral(field("FIndex")) + "," +
                  NumberLiteral(field("FCostCenterID")) + "," + NumberLiteral(field("FQty")) + "," +
                  TextLiteral(field("FNote")) + ")");
      ++new_id;
    }
    args.clear();
    bill_code_rule.reset();
    if (!sql->Text().empty()) {
      connection->Execute(sql->Text());
      sql->Remove(1, sql->Length());
    }
  }

  // Custom-expense standard data.
  new_id =
      FirstNewId(*connection, " select isnull(max(FID),1) MaxID from StdCost_CustomExpStdData ");
  rs = connection->Execute(
      std::string(
          "select M.*,E.FIndex,FCostObjectID,FCostCenterID,FOperationID,FQty,FNote,E.FModel ") +
      " from StdCost_CustomExpStdData M " +
      " inner join StdCost_CustomExpStdDataEntry E on E.FID = M.FID " + " where M.FYearPeriod = '" +
      old_year_period + "'");
  if (rs != nullptr) {
    rt::ObjectPtr bill_code_rule = rt::CreateObject(kBillCodeRuleProgId);
    std::vector<rt::Variant> args = BillNumberArgs(connect_text, kCustomExpStdDataBillType);
    for (; !rs->IsEOF(); rs->MoveNext()) {
      auto field = [&](const char* name) { return rs->FieldValue(rt::Variant(name)); };
      const std::string bill_no = TextLiteral(rt::Variant(NewBillNumber(bill_code_rule, args)));
      const std::string id = std::to_string(new_id);
      sql->Append(
          " insert into "
          "StdCost_CustomExpStdData(FID,FClassTypeID,FBillNO,FStandardID,FStandardCode,");
      sql->Append(" FStandardName,FYear,FPeriod,FYearPeriod,FUserID,FIsImport)");
      sql->Append("values(" + id + "," + NumberLiteral(field("FClassTypeID")) + "," + bill_no +
                  "," + NumberLiteral(field("FStandardID")) + "," +
                  TextLiteral(field("FStandardCode")) + "," + TextLiteral(field("FStandardName")) +
                  "," + new_year + "," + new_period + "," + new_year_period + "," +
                  NumberLiteral(field("FUserID")) + ",0)");
      sql->Append(
          " insert into "
          "StdCost_CustomExpStdDataEntry(FID,FIndex,FCostObjectID,FCostCenterID,FOperationID,FQty,"
          "FNote,FModel)");
      sql->Append("values(" + id + "," + NumberLiteral(field("FIndex")) + "," +
                  NumberLiteral(field("FCostObjectID")) + "," +
                  NumberLiteral(field("FCostCenterID")) + "," +
                  NumberLiteral(field("FOperationID")) + "," + NumberLiteral(field("FQty")) + "," +
                  TextLiteral(field("FNote")) + "," + TextLiteral(field("FModel")) + ")");
      ++new_id;
    }
    args.clear();
    bill_code_rule.reset();
    if (!sql->Text().empty()) connection->Execute(sql->Text());
  }

  rs.reset();
  sql.reset();
  connection.Close();
}

}  // namespace r7m
