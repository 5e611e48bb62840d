#include "tools/stdcost/table_changes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/odbc_target.h"
#include "runtime/data/sqlite/session_pool.h"
#include "runtime/host/transaction.h"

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

bool IsOdbc(const rt::data::ConnectionString& options) {
  std::string provider = Lower(options.GetOr("Provider", "MSDASQL"));
  return provider == "msdasql" || provider == "msdasql.1" ||
         rt::data::odbc::IsSqlServerProvider(provider);
}

// Appends one fetched ODBC value as a null marker, or a length and its bytes.
void AppendCell(const rt::data::odbc::Cell& cell, std::string* row) {
  if (cell.null) {
    row->push_back('N');
    return;
  }
  const std::string bytes =
      cell.bytes.empty() ? cell.text : std::string(cell.bytes.begin(), cell.bytes.end());
  uint64_t size = bytes.size();
  row->push_back('V');
  row->append(reinterpret_cast<const char*>(&size), sizeof size);
  row->append(bytes);
}

// Rows identified by a key (rowid or primary key): gone, changed or new.
template <class Map>
void CompareIdentified(const Map& before, const Map& after, TableChange* change) {
  for (const auto& [id, digest] : before) {
    auto found = after.find(id);
    if (found == after.end()) {
      ++change->deleted;
    } else if (found->second != digest) {
      ++change->updated;
    }
  }
  for (const auto& [id, digest] : after) {
    if (!before.contains(id)) ++change->inserted;
  }
}

}  // namespace

Snapshot Snapshot::Take(const std::string& connection_string) {
  auto options = rt::data::ConnectionString::Parse(connection_string);
  if (IsSqlite(options)) {
    auto source = options.Get("Data Source");
    if (source) return TakeSqlite(*source);
  } else if (IsOdbc(options)) {
    return TakeOdbc(connection_string);
  }
  return Snapshot();
}

Snapshot Snapshot::TakeSqlite(const std::string& path) {
  Snapshot snapshot;
  // Inside a host transaction this is the transaction's own physical connection.
  std::shared_ptr<rt::data::sqlite::Lease> lease = rt::data::sqlite::AcquireLease(path);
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
    table.identity = has_rowid ? Identity::kRowid : Identity::kNone;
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

Snapshot Snapshot::TakeOdbc(const std::string& connection_string) {
  namespace odbc = rt::data::odbc;
  Snapshot snapshot;
  if (rt::host::CurrentTransaction() == nullptr) return snapshot;
  // A connection of the data layer enlists the transaction's link, set up as the
  // provider sets up every link; the provider's own mapping of the connection
  // string then finds that link again.
  auto connection = rt::data::Connection::Create();
  connection->Open(connection_string);
  auto options = rt::data::ConnectionString::Parse(connection_string);
  std::vector<std::string> drivers;
  if (odbc::IsSqlServerProvider(options.GetOr("Provider", "MSDASQL")) &&
      !options.Get("ODBC Driver")) {
    drivers = odbc::InstalledDrivers();
  }
  odbc::OdbcTarget target = odbc::MapConnectionString(options, "", "", drivers);
  std::shared_ptr<odbc::Link> link = odbc::AcquireLink(
      target, [](odbc::PhysicalConnection&, bool) -> std::shared_ptr<const odbc::LinkInfo> {
        throw rt::ComError(rt::kErrInvalidProcCall, "stdcost",
                           "Cannot read the account set: its connection is not the "
                           "transaction's");
      });
  odbc::PhysicalConnection& conn = link->Conn();
  bool postgres = link->Info().dialect == odbc::Dialect::kPostgres;

  // The base tables of the current schema, each with the columns of one unique index
  // (the primary key when there is one), in index order.
  const std::string catalogue =
      postgres
          ? "SELECT c.relname, a.attname FROM pg_class c "
            "JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema() "
            "LEFT JOIN LATERAL (SELECT i.indkey FROM pg_index i WHERE i.indrelid = c.oid "
            "AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL "
            "ORDER BY i.indisprimary DESC, i.indexrelid LIMIT 1) x ON true "
            "LEFT JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, ord) ON true "
            "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
            "WHERE c.relkind IN ('r', 'p') ORDER BY c.relname, k.ord"
          : "SELECT t.name, c.name FROM sys.tables t "
            "OUTER APPLY (SELECT TOP 1 i.index_id FROM sys.indexes i WHERE i.object_id = "
            "t.object_id AND i.is_unique = 1 AND i.has_filter = 0 "
            "ORDER BY i.is_primary_key DESC, i.index_id) x "
            "LEFT JOIN sys.index_columns ic ON ic.object_id = t.object_id AND ic.index_id = "
            "x.index_id AND ic.is_included_column = 0 "
            "LEFT JOIN sys.columns c ON c.object_id = t.object_id AND c.column_id = ic.column_id "
            "WHERE t.schema_id = SCHEMA_ID() ORDER BY t.name, ic.key_ordinal";
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  for (const auto& row : conn.Execute(catalogue, {}, true).rows) {
    if (tables.empty() || tables.back().first != row[0].text) tables.push_back({row[0].text, {}});
    if (!row[1].null) tables.back().second.push_back(row[1].text);
  }
  auto quote = [postgres](const std::string& name) {
    if (!postgres) return "[" + name + "]";
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string row_text, key;
  for (const auto& [name, key_columns] : tables) {
    Table table;
    table.name = name;
    table.identity = key_columns.empty() ? Identity::kNone : Identity::kKey;
    odbc::OdbcResult result = conn.Execute("SELECT * FROM " + quote(name), {}, true);
    std::vector<size_t> key_at;
    for (const std::string& column : key_columns) {
      for (size_t i = 0; i < result.columns.size(); ++i) {
        if (result.columns[i].name == column) key_at.push_back(i);
      }
    }
    if (key_at.size() != key_columns.size()) table.identity = Identity::kNone;
    for (const auto& row : result.rows) {
      row_text.clear();
      for (const auto& cell : row) AppendCell(cell, &row_text);
      uint64_t digest = std::hash<std::string_view>{}(row_text);
      if (table.identity == Identity::kKey) {
        key.clear();
        for (size_t i : key_at) AppendCell(row[i], &key);
        if (!table.keyed.emplace(key, digest).second) {
          // A unique index lets rows share NULL keys: such a table is compared
          // by content instead.
          table.identity = Identity::kNone;
          for (const auto& [k, d] : table.keyed) ++table.row_counts[d];
          table.keyed.clear();
          ++table.row_counts[digest];
        }
      } else {
        ++table.row_counts[digest];
      }
    }
    snapshot.tables_.emplace(Lower(name), std::move(table));
  }
  link.reset();
  connection->Close();
  snapshot.counted_ = true;
  return snapshot;
}

std::vector<TableChange> Snapshot::Compare(const Snapshot& before, const Snapshot& after) {
  std::vector<TableChange> changes;
  if (!before.counted_ || !after.counted_) return changes;
  static const Table kAbsent;
  std::map<std::string, std::pair<const Table*, const Table*>> both;
  for (const auto& [key, table] : before.tables_) both[key].first = &table;
  for (const auto& [key, table] : after.tables_) both[key].second = &table;
  for (const auto& [key, pair] : both) {
    const Table& old_rows = pair.first ? *pair.first : kAbsent;
    const Table& new_rows = pair.second ? *pair.second : kAbsent;
    TableChange change;
    change.table = pair.second ? pair.second->name : pair.first->name;
    change.created = pair.first == nullptr;
    change.dropped = pair.second == nullptr;
    // A table missing on one side takes the identity of the other.
    Identity identity = pair.first ? old_rows.identity : new_rows.identity;
    if (pair.first && pair.second && old_rows.identity != new_rows.identity) {
      identity = Identity::kNone;
    }
    if (identity == Identity::kRowid) {
      CompareIdentified(old_rows.rows, new_rows.rows, &change);
    } else if (identity == Identity::kKey) {
      CompareIdentified(old_rows.keyed, new_rows.keyed, &change);
    } else {
      // Without row identities an update shows as one row gone and one row come.
      // (Both sides are compared by content; a table whose identity changed is
      // compared the same way.)
      auto counts = [](const Table& t) {
        std::unordered_map<uint64_t, int64_t> c = t.row_counts;
        for (const auto& [id, digest] : t.rows) ++c[digest];
        for (const auto& [id, digest] : t.keyed) ++c[digest];
        return c;
      };
      auto was = counts(old_rows), now = counts(new_rows);
      for (const auto& [digest, count] : was) {
        auto found = now.find(digest);
        change.deleted += std::max<int64_t>(0, count - (found == now.end() ? 0 : found->second));
      }
      for (const auto& [digest, count] : now) {
        auto found = was.find(digest);
        change.inserted += std::max<int64_t>(0, count - (found == was.end() ? 0 : found->second));
      }
    }
    if (change.Total() > 0 || change.created || change.dropped) {
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace stdcost
