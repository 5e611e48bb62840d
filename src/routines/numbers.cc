// Numbers for new records and the server date (PubFunction).
#include <algorithm>
#include <cstdint>
#include <ctime>

#include "runtime/host/transaction.h"
#include "src/context/connection_guard.h"
#include "src/context/platform/bill_code_rule.h"
#include "src/routines/pub_function.h"
#include "src/routines/text_util.h"
#include "src/toolkit/sql_identifier.h"

namespace r7m::pub_function {
namespace {

double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rt::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

int32_t ReserveMaxNum(const std::string& connection_string, const std::string& table_name,
                      int32_t count) {
  // A negative count would hand numbers back and let the next caller reuse them.
  if (count < 0 || !toolkit::IsSqlName(table_name, toolkit::SqlNameKind::kTable)) return 0;
  const std::string quoted = routines::QuoteDoubled(table_name);
  try {
    // Increment first, then read back inside the same transaction: the update holds
    // the counter row until the transaction ends, so a second caller's update waits
    // and then builds on our value. Reading first and updating after, on separate
    // connections, would let two callers read the same old value.
    //
    // Inside a caller's transaction an increment stays even when this routine answers
    // 0, so the update itself refuses a block that would pass the Long range, or whose
    // first number would (a count of 0 at the end of it), or a counter already past it:
    // then nothing is changed and nothing can fail after it.
    return rt::host::RunTransactional([&]() -> int32_t {
      ConnectionGuard connection(rt::data::Connection::Create());
      connection->Open(connection_string);
      connection->SetCursorLocation(rt::data::kUseClient);
      int32_t updated = 0;
      connection->Execute("Update ICMaxNum set FMaxNum =FMaxNum+" + std::to_string(count) +
                              " Where FTableName='" + quoted +
                              "' and FMaxNum<=" + std::to_string(INT32_MAX - std::max(count, 1)),
                          &updated);
      auto recordset =
          connection->Execute("select FMaxNum from ICMaxNum where FTableName='" + quoted + "'");
      if (recordset->IsEOF()) return 1;  // no counter: nothing was changed
      if (updated == 0) return 0;        // the block does not fit: nothing was changed
      int32_t after = recordset->FieldValue(rt::Variant("FMaxNum")).ToLong();
      recordset.reset();
      connection.Close();
      return after - count + 1;
    });
  } catch (...) {
    return 0;
  }
}

std::string GetBillNumber(const std::string& connect_text, int32_t bill_type, bool more_bill_ids,
                          int32_t count, bool* component_flag,
                          const std::shared_ptr<rt::lumo::Dictionary>& request) {
  std::string text;
  try {
    auto sent = request ? request->Copy() : std::make_shared<rt::lumo::Dictionary>();
    sent->SetValue("FDate", rt::Variant::Date(Today()));
    sent->SetValue("FBillType", rt::Variant(bill_type));
    sent->SetValue("BillNumber", rt::Variant(count));
    sent->SetValue("AutoUpdateCurNo", rt::Variant(true));
    sent->SetValue("MoreBillID", rt::Variant(more_bill_ids));

    rt::ObjectPtr component = platform::CreateBillCodeRule();
    rt::Variant connect(connect_text);
    rt::Variant sent_request{rt::ObjectPtr(sent)};
    rt::Variant flag(component_flag != nullptr && *component_flag);
    rt::Variant numbers{rt::ObjectPtr(std::make_shared<rt::lumo::Dictionary>())};
    rt::Variant number = platform::GetNewBillID(component, connect, sent_request, flag, numbers);
    if (component_flag != nullptr) *component_flag = flag.ToBool();

    if (!more_bill_ids) {
      text = number.ToString();
    } else {
      auto more = std::dynamic_pointer_cast<rt::lumo::Dictionary>(numbers.ToObject());
      if (!more) throw rt::ComError(rt::kErrTypeMismatch, "", "Type mismatch");
      for (int32_t i = 1; i <= more->Count(); ++i) {
        text += more->Value(std::to_string(i)).ToString();
        text += '\t';
      }
    }
    return routines::TrimSpaces(text);
  } catch (...) {
    return text;
  }
}

std::string GetServerDate(const std::shared_ptr<rt::data::Connection>& connection) {
  try {
    auto recordset = rt::data::Recordset::Create();
    recordset->Open("Select GetDate()", rt::Variant(rt::ObjectPtr(connection)), 0, 1);
    std::string text = rt::lumo::FormatDate(
        recordset->FieldValue(rt::Variant(int32_t{0})).ToDateSerial(), "YYYY-MM-DD");
    recordset->Close();
    return text;
  } catch (...) {
    return "";
  }
}

}  // namespace r7m::pub_function
