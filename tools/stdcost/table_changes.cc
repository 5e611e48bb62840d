#include "tools/stdcost/table_changes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/sqlite/session_pool.h"

namespace stdcost {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string QuoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A prepared statement that is finalised however the reading ends.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db);
      throw rt::ComError(sqlite3_errcode(db), "stdcost", "Cannot read the account set: " + message);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // True for a row, false at the end; raises on an error.
  bool Next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw rt::ComError(rc, "stdcost",
                       std::string("Cannot read the account set: ") + sqlite3_errmsg(db_));
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Appends column `i` of the current row to `row` as type, length and bytes, so two
// rows give the same text only when every value is the same value of the same type.
void AppendValue(sqlite3_stmt* stmt, int i, std::string* row) {
  int type = sqlite3_column_type(stmt, i);
  row->push_back(static_cast<char>('0' + type));
  switch (type) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_column_int64(stmt, i);
      row->append(reinterpret_cast<const char*>(&v), sizeof v);
      break;
    }
    case SQLITE_FLOAT: {
      double v = sqlite3_column_double(stmt, i);
      row->append(reinterpret_cast<const char*>(&v), sizeof v);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* data = type == SQLITE_TEXT
                             ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                             : sqlite3_column_blob(stmt, i);
      int32_t size = sqlite3_column_bytes(stmt, i);
      row->append(reinterpret_cast<const char*>(&size), sizeof size);
      if (size > 0) row->append(static_cast<const char*>(data), static_cast<size_t>(size));
      break;
    }
    default:
      break;  // NULL: the type alone
  }
}

bool IsSqlite(const rt::data::ConnectionString& options) {
  return Lower(options.GetOr("Provider", "")) == "sqlite";
}

}  // namespace

Snapshot Snapshot::Take(const std::string& connection_string) {
  Snapshot snapshot;
  auto options = rt::data::ConnectionString::Parse(connection_string);
  if (!IsSqlite(options)) return snapshot;
  auto source = options.Get("Data Source");
  if (!source) return snapshot;
  // Inside a host transaction this is the transaction's own physical connection,
  // so the snapshot sees exactly what the operation's connections see.
  std::shared_ptr<rt::data::sqlite::Lease> lease = rt::data::sqlite::AcquireLease(*source);
  sqlite3* db = lease->Db().Handle();

  std::vector<std::pair<std::string, bool>> names;  // name, has a rowid
  {
    Statement list(db,
                   "SELECT name, sql FROM main.sqlite_master WHERE type = 'table' AND name NOT "
                   "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (list.Next()) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
      const unsigned char* sql = sqlite3_column_text(list.get(), 1);
      std::string text = Lower(sql ? reinterpret_cast<const char*>(sql) : "");
      names.emplace_back(name, text.find("without rowid") == std::string::npos);
    }
  }
  std::string row;
  for (const auto& [name, has_rowid] : names) {
    Table table;
    table.name = name;
    table.by_rowid = has_rowid;
    Statement read(db, std::string("SELECT ") + (has_rowid ? "_rowid_, " : "") + "* FROM main." +
                           QuoteIdentifier(name));
    int columns = sqlite3_column_count(read.get());
    int first = has_rowid ? 1 : 0;
    while (read.Next()) {
      row.clear();
      for (int i = first; i < columns; ++i) AppendValue(read.get(), i, &row);
      uint64_t digest = std::hash<std::string_view>{}(row);
      if (has_rowid) {
        table.rows.emplace(sqlite3_column_int64(read.get(), 0), digest);
      } else {
        ++table.row_counts[digest];
      }
    }
    snapshot.tables_.emplace(Lower(name), std::move(table));
  }
  snapshot.counted_ = true;
  return snapshot;
}

std::vector<TableChange> Snapshot::Compare(const Snapshot& before, const Snapshot& after) {
  std::vector<TableChange> changes;
  if (!before.counted_ || !after.counted_) return changes;
  static const Table kNone;
  std::map<std::string, std::pair<const Table*, const Table*>> both;
  for (const auto& [key, table] : before.tables_) both[key].first = &table;
  for (const auto& [key, table] : after.tables_) both[key].second = &table;
  for (const auto& [key, pair] : both) {
    const Table& old_rows = pair.first ? *pair.first : kNone;
    const Table& new_rows = pair.second ? *pair.second : kNone;
    TableChange change;
    change.table = pair.second ? pair.second->name : pair.first->name;
    change.created = pair.first == nullptr;
    change.dropped = pair.second == nullptr;
    if (old_rows.by_rowid && new_rows.by_rowid) {
      for (const auto& [rowid, digest] : old_rows.rows) {
        auto found = new_rows.rows.find(rowid);
        if (found == new_rows.rows.end()) {
          ++change.deleted;
        } else if (found->second != digest) {
          ++change.updated;
        }
      }
      for (const auto& [rowid, digest] : new_rows.rows) {
        if (!old_rows.rows.contains(rowid)) ++change.inserted;
      }
    } else {
      // Without row identities an update shows as one row gone and one row come.
      for (const auto& [digest, count] : old_rows.row_counts) {
        auto found = new_rows.row_counts.find(digest);
        int64_t now = found == new_rows.row_counts.end() ? 0 : found->second;
        change.deleted += std::max<int64_t>(0, count - now);
      }
      for (const auto& [digest, count] : new_rows.row_counts) {
        auto found = old_rows.row_counts.find(digest);
        int64_t was = found == old_rows.row_counts.end() ? 0 : found->second;
        change.inserted += std::max<int64_t>(0, count - was);
      }
    }
    if (change.Total() > 0 || change.created || change.dropped) {
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace stdcost
