/*
 * Records, through SQLite's pre-update hook, the rows a transaction touches in each main-schema
 * table, and turns them into per-table counts of inserted, updated and deleted rows. The
 * constructor lists the tables and installs the hook. PreUpdate hands each change to OnChange,
 * which keeps each rowid's first state and later states as digests made by AppendValue and Digest,
 * plus a multiset of digests where rowids cannot be used. Report lists the tables again and
 * compares first with last states (CompareStates), or, once NoteUndo has been called, first states
 * with the rows read now (CompareRows).
 */
#include "runtime/data/sqlite/change_log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/sqlite/database.h"

namespace rt::data::sqlite {
namespace {

// Appends one value as its kind, length and bytes, so that two rows give the same text
// only when every value is the same. A whole-numbered real is written as the integer:
// SQLite stores 2.0 of a REAL column as 2 and gives it back either way, depending on
// the path it is read by.
void AppendValue(sqlite3_value* value, std::string* row) {
  int type = sqlite3_value_type(value);
  if (type == SQLITE_FLOAT) {
    double v = sqlite3_value_double(value);
    // The 9.0e18 bound keeps the cast inside the 64-bit integer range (about 9.22e18 at most), so
    // 2.0 gives the same bytes as the integer 2.
    if (std::nearbyint(v) == v && std::fabs(v) < 9.0e18) {
      type = SQLITE_INTEGER;
      sqlite3_int64 whole = static_cast<sqlite3_int64>(v);
      row->push_back(static_cast<char>('0' + type));
      row->append(reinterpret_cast<const char*>(&whole), sizeof whole);
      return;
    }
  }
  row->push_back(static_cast<char>('0' + type));
  switch (type) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_value_int64(value);
      row->append(reinterpret_cast<const char*>(&v), sizeof v);
      break;
    }
    case SQLITE_FLOAT: {
      double v = sqlite3_value_double(value);
      row->append(reinterpret_cast<const char*>(&v), sizeof v);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* data = type == SQLITE_TEXT
                             ? static_cast<const void*>(sqlite3_value_text(value))
                             : sqlite3_value_blob(value);
      int32_t size = sqlite3_value_bytes(value);
      // The length goes first so values cannot run into each other: text "ab" then "c" differs
      // from "a" then "bc".
      row->append(reinterpret_cast<const char*>(&size), sizeof size);
      if (size > 0) row->append(static_cast<const char*>(data), static_cast<size_t>(size));
      break;
    }
    default:
      break;  // NULL: the kind alone
  }
}

// Never 0 or 1, which mark a row that was not there and one inserted there.
uint64_t Digest(const std::string& row) {
  uint64_t digest = std::hash<std::string_view>{}(row);
  // A hash of 0 or 1 becomes 2 or 3; rows with equal digests are taken as equal.
  return digest <= 1 ? digest + 2 : digest;
}

// Rowids below this are marked touched in a bitmap (2 MB at most), others in a set.
constexpr int64_t kDenseRowids = int64_t{1} << 24;

// Callback installed by the constructor; `self` is that ChangeLog. Changes in schemas other than
// main are dropped here.
void PreUpdate(void* self, sqlite3*, int op, const char* schema, const char* table,
               sqlite3_int64 old_rowid, sqlite3_int64 new_rowid) {
  if (schema == nullptr || std::strcmp(schema, "main") != 0) return;
  static_cast<ChangeLog*>(self)->OnChange(op, table, old_rowid, new_rowid);
}

// A prepared statement finalised however the reading ends.
class Query {
 public:
  Query(sqlite3* db, const std::string& sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) throw ErrorFromSqlite(rc, sqlite3_errmsg(db));
  }
  ~Query() { sqlite3_finalize(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // True with a row ready, false at the end, and a ComError for any other result code.
  bool Next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ErrorFromSqlite(rc, sqlite3_errmsg(db_));
  }
  // Rewinds the statement and binds ?1 and ?2, the bounds of the rowid range CompareRows reads
  // next.
  void Restart(sqlite3_int64 from, sqlite3_int64 to) {
    sqlite3_reset(stmt_);
    sqlite3_bind_int64(stmt_, 1, from);
    sqlite3_bind_int64(stmt_, 2, to);
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Touched rowids closer than this are read in one range: a range step costs about
// what a lookup by rowid does.
constexpr sqlite3_int64 kRangeGap = 32;

}  // namespace

ChangeLog::ChangeLog(sqlite3* db) : db_(db) {
  // The list is taken before the hook goes in, so Report can tell tables created or dropped during
  // recording.
  tables_at_start_ = ListTables();
  sqlite3_preupdate_hook(db_, &PreUpdate, this);
}

ChangeLog::~ChangeLog() { sqlite3_preupdate_hook(db_, nullptr, nullptr); }

std::unordered_map<std::string, std::pair<std::string, bool>> ChangeLog::ListTables() {
  std::unordered_map<std::string, std::pair<std::string, bool>> tables;
  Query list(db_,
             "SELECT name, sql FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE "
             "'sqlite\\_%' ESCAPE '\\'");
  while (list.Next()) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
    const unsigned char* sql = sqlite3_column_text(list.get(), 1);
    std::string text = Lower(sql ? reinterpret_cast<const char*>(sql) : "");
    // CREATE text containing "without rowid" in any letter case means no rowid; a table with no
    // text is taken to have one.
    bool has_rowid = text.find("without rowid") == std::string::npos;
    tables.emplace(Lower(name), std::make_pair(name, has_rowid));
  }
  return tables;
}

uint64_t ChangeLog::DigestOfHookRow(bool old_values) {
  scratch_.clear();
  const int columns = sqlite3_preupdate_count(db_);
  for (int i = 0; i < columns; ++i) {
    sqlite3_value* value = nullptr;
    int rc = old_values ? sqlite3_preupdate_old(db_, i, &value)
                        : sqlite3_preupdate_new(db_, i, &value);
    // A column the hook cannot give is written as '?' so the columns after it keep their places.
    if (rc != SQLITE_OK || value == nullptr) {
      scratch_.push_back('?');
      continue;
    }
    AppendValue(value, &scratch_);
  }
  return Digest(scratch_);
}

bool ChangeLog::FirstTouch(Table& table, int64_t rowid) {
  // Rowid 130, for example, is bit 2 of word 2. The bitmap at least doubles when it grows;
  // negative rowids and large ones go to the set.
  if (rowid >= 0 && rowid < kDenseRowids) {
    const size_t word = static_cast<size_t>(rowid) / 64;
    const uint64_t bit = uint64_t{1} << (rowid % 64);
    if (word >= table.seen.size()) table.seen.resize(std::max(word + 1, table.seen.size() * 2));
    if (table.seen[word] & bit) return false;
    table.seen[word] |= bit;
    return true;
  }
  return table.seen_sparse.insert(rowid).second;
}

void ChangeLog::OnChange(int op, const char* name, int64_t old_rowid, int64_t new_rowid) {
  // When the pointer matches, the name is still compared, in case the pointer now names another
  // table. last_table_ stays valid because unordered_map elements do not move on rehash.
  if (name != last_name_ || last_table_->name != name) {
    auto [at, made] = touched_.try_emplace(name);
    Table& table = at->second;
    if (made) {
      table.name = name;
      auto found = tables_at_start_.find(Lower(table.name));
      table.known = found != tables_at_start_.end();
      // A table made during recording keeps both rowid states and the multiset, since only Report
      // learns whether it has a rowid.
      table.has_rowid = !table.known || found->second.second;
    }
    last_name_ = name;
    last_table_ = &table;
  }
  Table& table = *last_table_;
  if (table.has_rowid) {
    if (op == SQLITE_INSERT) {
      if (FirstTouch(table, new_rowid)) {
        // First state absent: any last state other than kAbsent counts as inserted, so no values
        // are digested.
        table.firsts.emplace_back(new_rowid, kAbsent);
        table.lasts.emplace_back(new_rowid, kPresent);
      } else {
        // A rowid seen before, such as one deleted and inserted again, needs its new values to
        // compare with its first state.
        table.lasts.emplace_back(new_rowid, DigestOfHookRow(false));
      }
    } else {
      if (FirstTouch(table, old_rowid)) table.firsts.emplace_back(old_rowid, DigestOfHookRow(true));
      if (op == SQLITE_DELETE) {
        table.lasts.emplace_back(old_rowid, kAbsent);
      } else if (new_rowid == old_rowid) {
        table.lasts.emplace_back(new_rowid, DigestOfHookRow(false));
      } else {
        table.lasts.emplace_back(old_rowid, kAbsent);
        if (FirstTouch(table, new_rowid)) table.firsts.emplace_back(new_rowid, kAbsent);
        table.lasts.emplace_back(new_rowid, DigestOfHookRow(false));
      }
    }
  }
  if (!table.has_rowid || !table.known) {
    // An update removes the old digest and adds the new one; equal digests cancel, and entries
    // left at zero are skipped by Report.
    if (op != SQLITE_INSERT) --table.multiset[DigestOfHookRow(true)];
    if (op != SQLITE_DELETE) ++table.multiset[DigestOfHookRow(false)];
  }
}

void ChangeLog::CompareRows(Table& table, TableChanges* change) {
  std::vector<std::pair<int64_t, uint64_t>>& rows = table.firsts;
  std::sort(rows.begin(), rows.end());
  Query read(db_, "SELECT _rowid_, * FROM main." + QuoteName(table.name) +
                      " WHERE _rowid_ BETWEEN ?1 AND ?2 ORDER BY _rowid_");
  const int columns = sqlite3_column_count(read.get());
  size_t next = 0;  // the first touched row not yet accounted for
  auto settle = [&](size_t upto) {
    // Touched rows before `upto` that the reading did not meet are gone.
    for (; next < upto; ++next) {
      if (rows[next].second != kAbsent) ++change->deleted;
    }
  };
  for (size_t begin = 0; begin < rows.size();) {
    size_t end = begin + 1;
    while (end < rows.size() && rows[end].first - rows[end - 1].first <= kRangeGap) ++end;
    read.Restart(rows[begin].first, rows[end - 1].first);
    size_t at = begin;
    while (read.Next()) {
      sqlite3_int64 rowid = sqlite3_column_int64(read.get(), 0);
      while (at < end && rows[at].first < rowid) ++at;
      if (at == end) break;
      if (rows[at].first != rowid) continue;  // a row between touched ones
      settle(at);
      // Present now but absent when first touched counts as inserted, whatever its values.
      if (rows[at].second == kAbsent) {
        ++change->inserted;
      } else {
        scratch_.clear();
        // Column 0 is the _rowid_ itself, so the digest covers the same columns, in the same form,
        // as DigestOfHookRow.
        for (int i = 1; i < columns; ++i) AppendValue(sqlite3_column_value(read.get(), i), &scratch_);
        if (Digest(scratch_) != rows[at].second) ++change->updated;
      }
      next = ++at;
    }
    // Touched rows of the range past the last row read are gone too.
    settle(end);
    begin = end;
  }
}

void ChangeLog::CompareStates(Table& table, TableChanges* change) {
  std::vector<std::pair<int64_t, uint64_t>>& firsts = table.firsts;
  std::vector<std::pair<int64_t, uint64_t>>& lasts = table.lasts;
  std::sort(firsts.begin(), firsts.end());
  // By rowid, each rowid's states in the order they came: its last state ends its run.
  std::stable_sort(lasts.begin(), lasts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // `at` only moves forward, as both vectors are sorted by rowid.
  size_t at = 0;
  for (const auto& [rowid, first] : firsts) {
    while (at < lasts.size() && lasts[at].first < rowid) ++at;
    uint64_t last = first;  // (every touched rowid has a state after its first)
    while (at < lasts.size() && lasts[at].first == rowid) last = lasts[at++].second;
    // Only first against last counts: a row inserted then deleted is absent both times and leaves
    // no count.
    if (first == kAbsent) {
      if (last != kAbsent) ++change->inserted;
    } else if (last == kAbsent) {
      ++change->deleted;
    } else if (last != first) {
      ++change->updated;
    }
  }
}

ChangeReport ChangeLog::Report() {
  auto now = ListTables();
  std::map<std::string, TableChanges> changes;  // by lower-case name
  for (auto& [name, table] : touched_) {
    std::string key = Lower(name);
    TableChanges change;
    auto present = now.find(key);
    change.table = present != now.end() ? present->second.first : name;
    // Touched but not there at the start means created; if it is also gone now, it is both created
    // and dropped.
    change.created = !table.known;
    if (present == now.end()) {
      change.dropped = true;
    } else if (present->second.second && table.has_rowid) {
      if (undone_) {
        CompareRows(table, &change);
      } else {
        CompareStates(table, &change);
      }
    } else {
      for (const auto& [digest, count] : table.multiset) {
        if (count > 0) change.inserted += count;
        if (count < 0) change.deleted -= count;
      }
    }
    changes.emplace(key, std::move(change));
  }
  for (const auto& [key, table] : now) {
    // A table made during recording but never touched still shows, as created with no counts.
    if (!tables_at_start_.contains(key) && !changes.contains(key)) {
      TableChanges change;
      change.table = table.first;
      change.created = true;
      changes.emplace(key, std::move(change));
    }
  }
  for (const auto& [key, table] : tables_at_start_) {
    if (!now.contains(key)) {
      // A table there at the start and gone now is dropped, with its counts cleared even if its
      // rows changed first.
      TableChanges& change = changes[key];
      change.table = table.first;
      change.dropped = true;
      change.inserted = change.updated = change.deleted = 0;
    }
  }
  ChangeReport report;
  // The std::map orders the tables by lower-case name; a table with no counts that was neither
  // created nor dropped is left out.
  for (auto& [key, change] : changes) {
    if (change.inserted + change.updated + change.deleted > 0 || change.created ||
        change.dropped) {
      report.tables.push_back(std::move(change));
    }
  }
  return report;
}

}  // namespace rt::data::sqlite
