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
#include "src/period/long_arithmetic.h"

namespace r7m {
namespace {

constexpr int32_t kStandardDataBillType = 1010200;
constexpr int32_t kCustomExpStdDataBillType = 1010205;
constexpr char kBillCodeRuleProgId[] = "R7MBillCodeRule.clsBillCodeRule";

// Every copied value is written into the batch from its typed value: a number as a
// number, a text between single quotes with its own quotes doubled (so that "Bob's"
// is copied as it is and cannot end the literal early), a column without a value as
// NULL. Another client may have stored a value of another kind in a column (SQLite
// keeps a text or a blob in a numeric column as it was given); such a value is
// never written into SQL, it stops the close instead.

// Raised for a stored value that is not of its column's kind.
[[noreturn]] void RefuseStoredValue(const char* table, const char* column, const rt::Variant& fid,
                                    const char* expected) {
  throw rt::ComError(rt::kErrTypeMismatch, "",
                     std::string("Type mismatch: ") + table + "." + column + " of bill FID " +
                         fid.ToString() + " holds a value that is not " + expected +
                         "; the period was not closed.");
}

std::string QuotedText(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  literal += "'";
  return literal;
}

bool IsNumber(const rt::Variant& value) {
  switch (value.Type()) {
    case rt::VarType::kInteger:
    case rt::VarType::kLong:
    case rt::VarType::kDouble:
    case rt::VarType::kCurrency:
    case rt::VarType::kDecimal:
    case rt::VarType::kByte:
      return true;
    default:
      return false;
  }
}

// One row of the closing period's selection: its values as literals of their
// columns' kinds.
class CopiedRow {
 public:
  CopiedRow(rt::data::Recordset& rs, const char* master, const char* entry)
      : rs_(rs), master_(master), entry_(entry), fid_(rs.FieldValue(rt::Variant("FID"))) {}

  // A numeric column of the master (or, with `of_entry`, of the entry) in decimal.
  std::string Number(const char* column, bool of_entry = false) const {
    rt::Variant value = rs_.FieldValue(rt::Variant(column));
    if (value.IsNull()) return "NULL";
    if (!IsNumber(value)) RefuseStoredValue(of_entry ? entry_ : master_, column, fid_, "a number");
    return value.ToString();
  }
  // A text column, quoted; a number stored in it is copied as its text.
  std::string Text(const char* column, bool of_entry = false) const {
    rt::Variant value = rs_.FieldValue(rt::Variant(column));
    if (value.IsNull()) return "NULL";
    if (!value.IsString() && !IsNumber(value))
      RefuseStoredValue(of_entry ? entry_ : master_, column, fid_, "a text");
    return QuotedText(value.ToString());
  }

 private:
  rt::data::Recordset& rs_;
  const char* master_;
  const char* entry_;
  rt::Variant fid_;
};

rt::Variant Now() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return rt::Variant::Date(rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          local.tm_hour, local.tm_min, local.tm_sec));
}

// The first identifier of the copies: one above the largest in use, 2 on an empty
// table (the query's fallback is 1).
// The text of a new identifier; raises Overflow (6) for one past the Long range,
// before any copy of the table pair is sent.
std::string IdText(int64_t id) {
  if (id > INT32_MAX) throw rt::ComError(rt::kErrOverflow, "", "Overflow");
  return std::to_string(id);
}

int32_t FirstNewId(rt::data::Connection& connection, const std::string& query) {
  std::shared_ptr<rt::data::Recordset> rs = connection.Execute(query);
  if (rs != nullptr && rs->RecordCount() == 1)
    return AddLong(rs->FieldValue(rt::Variant("MaxID")).ToLong(), 1);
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
  const std::string new_year_period = QuotedText(period->Value("NewYearPeriod").ToString());
  const std::string new_year = period->Value("NewYear").ToString();
  const std::string new_period = period->Value("NewPeriod").ToString();

  // Standard data.
  int64_t new_id =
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
      const CopiedRow row(*rs, "StdCost_StandardData", "StdCost_StandardDataEntry");
      const std::string bill_no = QuotedText(NewBillNumber(bill_code_rule, args));
      const std::string id = IdText(new_id);
      sql->Append(
          " insert into StdCost_StandardData(FID,FClassTypeID,FBillNo,FStandardID,FStandardNum,");
      sql->Append(" FStandardName,FYearPeriod,FUser,FISImport)");
      sql->Append("values(" + id + "," + row.Number("FClassTypeID") + "," + bill_no + "," +
                  row.Number("FStandardID") + "," + row.Text("FStandardNum") + "," +
                  row.Text("FStandardName") + "," + new_year_period + "," + row.Number("FUser") +
                  ",0)");
      sql->Append(" insert into StdCost_StandardDataEntry(FID,FIndex,FCostCenterID,FQty,FNote)");
      sql->Append("values(" + id + "," + row.Number("FIndex", true) + "," +
                  row.Number("FCostCenterID", true) + "," + row.Number("FQty", true) + "," +
                  row.Text("FNote", true) + ")");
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
      const CopiedRow row(*rs, "StdCost_CustomExpStdData", "StdCost_CustomExpStdDataEntry");
      const std::string bill_no = QuotedText(NewBillNumber(bill_code_rule, args));
      const std::string id = IdText(new_id);
      sql->Append(
          " insert into "
          "StdCost_CustomExpStdData(FID,FClassTypeID,FBillNO,FStandardID,FStandardCode,");
      sql->Append(" FStandardName,FYear,FPeriod,FYearPeriod,FUserID,FIsImport)");
      sql->Append("values(" + id + "," + row.Number("FClassTypeID") + "," + bill_no + "," +
                  row.Number("FStandardID") + "," + row.Text("FStandardCode") + "," +
                  row.Text("FStandardName") + "," + new_year + "," + new_period + "," +
                  new_year_period + "," + row.Number("FUserID") + ",0)");
      sql->Append(
          " insert into "
          "StdCost_CustomExpStdDataEntry(FID,FIndex,FCostObjectID,FCostCenterID,FOperationID,FQty,"
          "FNote,FModel)");
      sql->Append("values(" + id + "," + row.Number("FIndex", true) + "," +
                  row.Number("FCostObjectID", true) + "," + row.Number("FCostCenterID", true) +
                  "," + row.Number("FOperationID", true) + "," + row.Number("FQty", true) + "," +
                  row.Text("FNote", true) + "," + row.Text("FModel", true) + ")");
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
