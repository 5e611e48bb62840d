#include "tools/stdcost/account_set.h"

#include <cmath>

#include "runtime/com/error.h"
#include "src/context/cparse.h"
#include "src/period/year_period.h"
#include "src/stdcost/cm_std_cost_public.h"

namespace stdcost {

std::string ConnectionStringOf(const std::string& dsn) {
  r7m::CParse parse;
  parse.ParseString(dsn);
  return parse.ConStr();
}

std::shared_ptr<rt::data::Recordset> Query(const std::string& connection_string,
                                           const std::string& sql) {
  auto connection = rt::data::Connection::Create();
  connection->SetCursorLocation(rt::data::kUseClient);
  connection->SetCommandTimeout(0);
  connection->Open(connection_string);
  auto rows = connection->Execute(sql);
  connection->Close();
  return rows;
}

rt::Variant QueryValue(const std::string& connection_string, const std::string& sql) {
  auto rows = Query(connection_string, sql);
  if (!rows || rows->State() != rt::data::kStateOpen || rows->IsEOF()) return rt::Variant();
  return rows->FieldValue(rt::Variant(int32_t{0}));
}

rt::Variant ProfileValue(const std::string& dsn, const std::string& category,
                         const std::string& key) {
  r7m::CMStdCostPublic service;
  return service.GetSystemProfile(dsn, category, key);
}

std::string Period::Text() const { return r7m::YearPeriodText(year, period); }

Period CurrentStdCostPeriod(const std::string& dsn) {
  auto whole = [&](const char* key) {
    rt::Variant value = ProfileValue(dsn, "StdCost", key);
    try {
      return value.ToLong();
    } catch (const rt::ComError& e) {
      throw rt::ComError(e.Number(), "stdcost",
                         std::string("The profile entry StdCost ") + key +
                             " holds no whole number ('" + DisplayText(value) +
                             "'); set-period makes a period current again");
    }
  };
  Period p;
  p.year = whole("CurrentYear");
  p.period = whole("CurrentPeriod");
  return p;
}

std::string DisplayText(const rt::Variant& value) {
  if (value.IsNull()) return "NULL";
  if (value.IsEmpty()) return "";
  if (value.IsDate()) {
    double serial = value.ToDateSerial();
    std::string text = rt::DateToText(serial);
    return text;
  }
  try {
    return value.ToString();
  } catch (const rt::ComError&) {
    return "?";
  }
}

}  // namespace stdcost
