#include "tools/stdcost/error_kind.h"

#include <string>

#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

bool DescriptionHas(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

ErrorKind KindOf(const rt::ComError& error) {
  const std::string& text = error.Description();
  // SQLite's "database is locked" (the busy timeout ran out), PostgreSQL's lock
  // timeout and SQL Server's 1222.
  if (DescriptionHas(text, "database is locked") ||
      DescriptionHas(text, "database table is locked") || DescriptionHas(text, "lock timeout") ||
      DescriptionHas(text, "Lock request time out period exceeded") || error.Number() == 1222) {
    return ErrorKind::kBusy;
  }
  if (DescriptionHas(text, "database or disk is full") ||
      DescriptionHas(text, "No space left on device") ||
      DescriptionHas(text, "could not extend file") || DescriptionHas(text, "disk full")) {
    return ErrorKind::kDiskFull;
  }
  return ErrorKind::kOther;
}

std::string InBusinessWords(const rt::ComError& error) {
  const std::string& text = error.Description();
  // A cost type is calculated into tables of its own; one never calculated has none.
  static constexpr char kResults[] = "Invalid object name 'StdCost_CostCalResultMatCost_";
  if (size_t at = text.find(kResults); at != std::string::npos) {
    const size_t from = at + sizeof kResults - 1;
    const std::string cost_type = text.substr(from, text.find('\'', from) - from);
    return TrFormat(
        "cost type {0} has no cost-calculation results (its table "
        "StdCost_CostCalResultMatCost_{0} does not exist): run the cost calculation "
        "of cost type {0} first, or give the CostTypeID of a calculated cost type",
        cost_type);
  }
  return "";
}

}  // namespace stdcost
