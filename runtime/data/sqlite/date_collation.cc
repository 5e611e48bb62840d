/*
 * Orders date texts by the moment they stand for. DateKey packs a parsed text into one integer,
 * and CompareDateTexts falls back to byte order for texts that do not parse. CollateDate adapts it
 * to SQLite's collation callback, which RegisterDateCollation installs.
 */
#include "runtime/data/sqlite/date_collation.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>

#include "runtime/tsql/values.h"

namespace rt::data::sqlite {
namespace {

// The date a text stands for, as one number that orders as the dates do, or nullopt.
std::optional<int64_t> DateKey(std::string_view text) {
  auto p = tsql::ParseDateText(text);
  if (!p) return std::nullopt;
  // Month below 13 and day below 32 keep this packed day ordered like the dates, and a day's
  // milliseconds stay under 86400000 when the parts are in range.
  int64_t day = (int64_t{p->year} * 13 + p->month) * 32 + p->day;
  int64_t ms = ((int64_t{p->hour} * 60 + p->minute) * 60 + p->second) * 1000 + p->millisecond;
  return day * 86400000 + ms;
}

int CollateDate(void*, int na, const void* pa, int nb, const void* pb) {
  return CompareDateTexts(std::string_view(static_cast<const char*>(pa), na),
                          std::string_view(static_cast<const char*>(pb), nb));
}

}  // namespace

int CompareDateTexts(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  std::optional<int64_t> ka = DateKey(a), kb = DateKey(b);
  if (ka && kb) return *ka < *kb ? -1 : *ka > *kb ? 1 : 0;
  if (ka) return -1;
  if (kb) return 1;
  return a < b ? -1 : 1;
}

void RegisterDateCollation(sqlite3* db) {
  sqlite3_create_collation(db, kDateCollation, SQLITE_UTF8, nullptr, CollateDate);
}

}  // namespace rt::data::sqlite
