// Checks on a single bill (PubFunction).
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/com/error.h"
#include "src/context/connection_guard.h"
#include "src/context/error_path.h"
#include "src/context/profile_value.h"
#include "src/routines/pub_function.h"
#include "src/routines/text_util.h"

namespace r7m::pub_function {
namespace {

constexpr char kCrLf[] = "\r\n";

// The error path of the checks that have one: the routine's tag goes straight in
// front of the caught source. Callers of the suite match these run-together tags,
// so no separator is put between them.
template <class F>
auto WithErrorPath(const char* tag, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    rt::ComError caught = CaughtError(kLibraryName);
    rt::ComError again(caught.Number(), std::string(tag) + caught.Source(), caught.Description(),
                       caught.HelpFile(), caught.HelpContext());
    rt::SetPendingError(again);
    throw again;
  }
}

// Val of the automation runtime: the number at the start of the text, blanks
// anywhere ignored, 0 when the text does not begin with one.
double LeadingNumber(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
  }
  size_t i = 0;
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) ++i;
  size_t digits = 0;
  while (i < compact.size() && std::isdigit(static_cast<unsigned char>(compact[i]))) ++i, ++digits;
  if (i < compact.size() && compact[i] == '.') {
    ++i;
    while (i < compact.size() && std::isdigit(static_cast<unsigned char>(compact[i]))) {
      ++i, ++digits;
    }
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < compact.size() && (compact[i] == 'e' || compact[i] == 'E')) {
    size_t j = i + 1;
    if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < compact.size() && std::isdigit(static_cast<unsigned char>(compact[j]))) {
      ++j, ++exp_digits;
    }
    if (exp_digits > 0) end = j;
  }
  // An exponent beyond a double's range gives infinity, which the whole-number
  // conversion after it refuses with an overflow, as Val's caller would see.
  return std::strtod(compact.substr(0, end).c_str(), nullptr);
}

// A profile entry of the current period as a whole number: its text's leading
// number, rounded; a missing entry or one that is not a number counts as 0.
int32_t CurrentPeriodValue(const cDataSource& data_source, const char* key,
                           const std::string& category) {
  std::string text = GetProfileValue(data_source, key, category).ToString();
  return rt::Variant(LeadingNumber(text)).ToLong();
}

// A bill's column compared with a number: as a number, whatever kind of column it
// is read from (a text column's "0" is 0, not a text that sorts after every number);
// a text that is not a number raises 13. Null gives nothing.
std::optional<double> AsNumber(const rt::Variant& value) {
  if (value.IsNull()) return std::nullopt;
  return value.ToDouble();
}

// year/period against the current ones; a Null on the bill compares as not before.
bool IsBefore(const rt::Variant& year, const rt::Variant& period, int32_t current_year,
              int32_t current_period) {
  std::optional<double> bill_year = AsNumber(year);
  if (!bill_year) return false;
  if (*bill_year < current_year) return true;
  if (*bill_year > current_year) return false;
  std::optional<double> bill_period = AsNumber(period);
  return bill_period && *bill_period < current_period;
}

std::string DecimalText(int32_t value) { return std::to_string(value); }

}  // namespace

bool CheckVoucher(const cDataSource& data_source, int32_t fid, const std::string& table_name) {
  return WithErrorPath("PubFunction.CheckVoucher", [&] {
    routines::RequireTableName(table_name, kLibraryName);
    ConnectionGuard connection(data_source.Connection());
    auto recordset = connection->Execute("SELECT FVchInterID FROM " + table_name +
                                         " WHERE FID= " + DecimalText(fid));
    bool result = false;
    if (!recordset->IsEOF()) {
      rt::Variant voucher = rt::lumo::NullToDefault(
          recordset->FieldValue(rt::Variant("FVchInterID")), rt::Variant(int32_t{0}));
      std::optional<double> number = AsNumber(voucher);
      result = number && *number > 0;
    }
    recordset.reset();
    connection.Close();
    return result;
  });
}

bool CheckCostType(const cDataSource& data_source, int32_t fid, const std::string& table_name) {
  return WithErrorPath("PubFunction.CheckCostType", [&] {
    routines::RequireTableName(table_name, kLibraryName);
    ConnectionGuard connection(data_source.Connection());
    std::shared_ptr<rt::data::Recordset> recordset;
    // The recordset is detached before the connection closes, on either path.
    struct Detach {
      std::shared_ptr<rt::data::Recordset>& recordset;
      ~Detach() {
        try {
          if (recordset) recordset->SetActiveConnection(rt::Variant::Nothing());
        } catch (...) {
        }
        recordset.reset();
      }
    } detach{recordset};
    recordset = connection->Execute(
        std::string("select FSystemDefineCheck from StdCost_CostType a ") + kCrLf + " inner join " +
        table_name + " b on a.FID=b.FCostTypeID" + " WHERE b.FID= " + DecimalText(fid));
    bool result = false;
    if (recordset && recordset->RecordCount() > 0) {
      result = recordset->FieldValue(rt::Variant("FSystemDefineCheck")).ToBool();
    }
    if (recordset) recordset->SetActiveConnection(rt::Variant::Nothing());
    recordset.reset();
    connection.Close();
    return result;
  });
}

bool CheckCostTypeSpc(const cDataSource& data_source, int32_t fid, const std::string& table_name) {
  return WithErrorPath("PubFunction.CheckCostTypeSpc", [&] {
    routines::RequireTableName(table_name, kLibraryName);
    ConnectionGuard connection(data_source.Connection());
    if (!CheckCostType(data_source, fid, table_name)) return false;

    auto entries = connection->Execute("select E.FItemID from " + table_name + " M inner join " +
                                       table_name + "Entry E " + kCrLf +
                                       " on M.FID = E.FID where M.FID = " + DecimalText(fid));
    // Item ids are written back as whole numbers, so nothing but digits reaches the
    // second statement whatever the entry table holds.
    std::string items;
    const int32_t count = entries->RecordCount();
    for (int32_t i = 1; i <= count; ++i) {
      if (!items.empty()) items += ",";
      items += DecimalText(entries->FieldValue(rt::Variant("FItemID")).ToLong());
      entries->MoveNext();
    }
    entries.reset();
    bool result = false;
    if (!items.empty()) {
      auto costed = connection->Execute("select FSTandardCost from T_ICITEM where FItemID in( " +
                                        items + " ) and FSTandardCost > 0 ");
      result = costed && costed->RecordCount() > 0;
    }
    connection.Close();
    return result;
  });
}

bool IsBillPeriodBeforeCurrent(const cDataSource& data_source, int32_t fid,
                               const std::string& table_name, const std::string& category) {
  routines::RequireTableName(table_name, kLibraryName);
  ConnectionGuard connection(data_source.Connection());
  auto recordset = connection->Execute("SELECT FYear,FPeriod FROM " + table_name +
                                       " WHERE FID= " + DecimalText(fid));
  if (recordset->IsEOF()) return false;
  const std::string chosen = rt::SameText(category, "OPCOST") ? "OPCOST" : "StdCost";
  int32_t current_year = CurrentPeriodValue(data_source, "CurrentYear", chosen);
  int32_t current_period = CurrentPeriodValue(data_source, "CurrentPeriod", chosen);
  bool result =
      IsBefore(recordset->FieldValue(rt::Variant("FYear")),
               recordset->FieldValue(rt::Variant("FPeriod")), current_year, current_period);
  recordset.reset();
  connection.Close();
  return result;
}

bool IsBillYearPeriodBeforeCurrent(const cDataSource& data_source, int32_t fid,
                                   const std::string& table_name) {
  routines::RequireTableName(table_name, kLibraryName);
  ConnectionGuard connection(data_source.Connection());
  auto recordset = connection->Execute("SELECT FYearPeriod FROM " + table_name +
                                       " WHERE FID= " + DecimalText(fid));
  if (recordset->IsEOF()) return false;
  const std::string year_period = recordset->FieldValue(rt::Variant("FYearPeriod")).ToString();
  const size_t dot = year_period.find('.');
  if (dot == std::string::npos) {
    throw rt::ComError(rt::kErrSubscript, kLibraryName, "Subscript out of range");
  }
  const size_t next = year_period.find('.', dot + 1);
  rt::Variant year(rt::Variant(year_period.substr(0, dot)).ToDouble());
  rt::Variant period(rt::Variant(year_period.substr(dot + 1, next - dot - 1)).ToDouble());
  int32_t current_year = CurrentPeriodValue(data_source, "CurrentYear", "StdCost");
  int32_t current_period = CurrentPeriodValue(data_source, "CurrentPeriod", "StdCost");
  bool result = IsBefore(year, period, current_year, current_period);
  recordset.reset();
  connection.Close();
  return result;
}

}  // namespace r7m::pub_function
