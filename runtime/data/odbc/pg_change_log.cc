#include "runtime/data/odbc/pg_change_log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "runtime/com/error.h"
#include "runtime/data/odbc/odbc_api.h"

namespace rt::data::odbc {
namespace {

// A row's key in the log: the primary key's values (the trigger's arguments name its
// columns), or the whole row when the table has none.
constexpr const char* kKeyOfT =
    "CASE TG_NARGS WHEN 0 THEN t::text WHEN 1 THEN to_jsonb(t) ->> TG_ARGV[0] "
    "ELSE (SELECT array_agg(to_jsonb(t) ->> c)::text FROM unnest(TG_ARGV) AS c) END";

std::string TriggerFunctionSql() {
  const std::string key = kKeyOfT;
  return "CREATE FUNCTION r7m_log_changes() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
         "IF current_setting('r7m.record_changes', true) IS DISTINCT FROM 'on' THEN "
         "RETURN NULL; END IF; "
         "IF TG_OP = 'INSERT' THEN "
         "INSERT INTO pg_temp.r7m_change_log SELECT TG_TABLE_NAME, " + key +
         ", t::text, 1 FROM r7m_new AS t; "
         "ELSIF TG_OP = 'DELETE' THEN "
         "INSERT INTO pg_temp.r7m_change_log SELECT TG_TABLE_NAME, " + key +
         ", t::text, -1 FROM r7m_old AS t; "
         "ELSIF TG_OP = 'UPDATE' THEN "
         "INSERT INTO pg_temp.r7m_change_log SELECT TG_TABLE_NAME, k, r, sum(s) FROM ("
         "SELECT " + key + " AS k, t::text AS r, -1 AS s FROM r7m_old AS t UNION ALL "
         "SELECT " + key + ", t::text, 1 FROM r7m_new AS t) AS c "
         "GROUP BY k, r HAVING sum(s) <> 0; "
         "ELSE "  // TRUNCATE, before it runs
         "EXECUTE format('INSERT INTO pg_temp.r7m_change_log SELECT %L, %s, t::text, -1 "
         "FROM %I.%I AS t', TG_TABLE_NAME, " +
         // The same key, spelt for the dynamic statement.
         "CASE TG_NARGS WHEN 0 THEN 't::text' ELSE 'ARRAY[' || (SELECT string_agg("
         "format('to_jsonb(t) ->> %L', c), ', ') FROM unnest(TG_ARGV) AS c) || ']' || "
         "CASE TG_NARGS WHEN 1 THEN '[1]' ELSE '::text' END END, "
         "TG_TABLE_SCHEMA, TG_TABLE_NAME); "
         "END IF; RETURN NULL; END $f$";
}

// Puts the triggers on each base table of the schema without them, skipping those
// this login may not change.
std::string WatchFunctionSql() {
  return "CREATE FUNCTION r7m_watch_tables() RETURNS void LANGUAGE plpgsql AS $f$ "
         "DECLARE t record; keys text; saved text := current_setting('lock_timeout'); BEGIN "
         // A table another transaction holds is left to the statistics, and so are
         // the rest: the recording transaction does not wait for them.
         "PERFORM set_config('lock_timeout', '200ms', true); "
         "FOR t IN SELECT c.oid, c.relname FROM pg_class AS c "
         "JOIN pg_namespace AS n ON n.oid = c.relnamespace "
         "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND NOT c.relispartition "
         "AND NOT EXISTS (SELECT 1 FROM pg_trigger AS g WHERE g.tgrelid = c.oid AND "
         "g.tgname = 'r7m_changes_u') LOOP "
         "SELECT string_agg(quote_literal(a.attname), ', ' ORDER BY k.n) INTO keys "
         "FROM pg_index AS i CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY "
         "AS k(attnum, n) JOIN pg_attribute AS a ON a.attrelid = i.indrelid AND "
         "a.attnum = k.attnum WHERE i.indrelid = t.oid AND i.indisprimary; "
         "keys := coalesce(keys, ''); "
         "BEGIN "
         "EXECUTE format('CREATE TRIGGER r7m_changes_i AFTER INSERT ON %I.%I REFERENCING "
         "NEW TABLE AS r7m_new FOR EACH STATEMENT EXECUTE FUNCTION %I.r7m_log_changes(%s)', "
         "current_schema(), t.relname, current_schema(), keys); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_u AFTER UPDATE ON %I.%I REFERENCING "
         "OLD TABLE AS r7m_old NEW TABLE AS r7m_new FOR EACH STATEMENT EXECUTE FUNCTION "
         "%I.r7m_log_changes(%s)', current_schema(), t.relname, current_schema(), keys); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_d AFTER DELETE ON %I.%I REFERENCING "
         "OLD TABLE AS r7m_old FOR EACH STATEMENT EXECUTE FUNCTION %I.r7m_log_changes(%s)', "
         "current_schema(), t.relname, current_schema(), keys); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_t BEFORE TRUNCATE ON %I.%I "
         "FOR EACH STATEMENT EXECUTE FUNCTION %I.r7m_log_changes(%s)', "
         "current_schema(), t.relname, current_schema(), keys); "
         "EXCEPTION WHEN insufficient_privilege THEN NULL; "
         "WHEN lock_not_available THEN EXIT; "
         "END; END LOOP; "
         "PERFORM set_config('lock_timeout', saved, true); "
         "END $f$";
}

// Doubles the single quotes of `text` for a string literal.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

// The transaction's row operations so far, per base table of the schema that has no
// triggers of the log.
Link::RowCounts OperationsOfUnwatchedTables(PhysicalConnection& conn) {
  OdbcResult r = conn.Execute(
      "SELECT s.relname, s.n_tup_ins, s.n_tup_upd, s.n_tup_del FROM pg_stat_xact_user_tables "
      "AS s WHERE s.schemaname = current_schema() AND s.n_tup_ins + s.n_tup_upd + "
      "s.n_tup_del > 0 AND NOT EXISTS (SELECT 1 FROM pg_trigger AS g WHERE g.tgrelid = "
      "s.relid AND g.tgname = 'r7m_changes_u')",
      {}, true);
  Link::RowCounts counts;
  for (const auto& row : r.rows) {
    if (row.size() < 4) continue;
    counts[row[0].text] = {std::stoll(row[1].text), std::stoll(row[2].text),
                           std::stoll(row[3].text)};
  }
  return counts;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string PostgresChangeLogSetupSql() {
  // Made only where missing, as the dialect's own functions are.
  auto made_once = [](const std::string& name, const std::string& sql) {
    return "IF NOT EXISTS (SELECT 1 FROM pg_proc AS p JOIN pg_namespace AS n ON n.oid = "
           "p.pronamespace WHERE p.proname = '" + name + "' AND n.nspname = current_schema()) "
           "THEN EXECUTE " + Quoted(sql) + "; END IF; ";
  };
  return "DO $$ BEGIN " + made_once("r7m_log_changes", TriggerFunctionSql()) +
         made_once("r7m_watch_tables", WatchFunctionSql()) + "END $$";
}

Link::RowCounts StartPostgresChangeLog(PhysicalConnection& conn) {
  // Tables whose triggers cannot be made now (another transaction writes them, the
  // functions are missing) are counted from the statistics instead.
  conn.Execute("SAVEPOINT r7m_watch", {}, false);
  try {
    conn.Execute("SELECT r7m_watch_tables()", {}, true);
    conn.Execute("RELEASE SAVEPOINT r7m_watch", {}, false);
  } catch (const ComError&) {
    conn.Execute("ROLLBACK TO SAVEPOINT r7m_watch; RELEASE SAVEPOINT r7m_watch", {}, false);
  }
  conn.Execute(
      "CREATE TEMPORARY TABLE IF NOT EXISTS r7m_change_log (tbl text, k text, r text, s int) "
      "ON COMMIT DROP; TRUNCATE pg_temp.r7m_change_log; "
      "SELECT set_config('r7m.record_changes', 'on', true)",
      {}, false);
  return OperationsOfUnwatchedTables(conn);
}

ChangeReport PostgresChangeReport(PhysicalConnection& conn, const Link::RowCounts& baseline) {
  std::map<std::string, TableChanges> by_name;  // by lower-case name
  OdbcResult logged = conn.Execute(
      "SELECT tbl, sum(p - least(p, m)), sum(least(p, m)), sum(m - least(p, m)) FROM ("
      "SELECT tbl, k, sum(greatest(n, 0)) AS p, sum(greatest(-n, 0)) AS m FROM ("
      "SELECT tbl, k, r, sum(s) AS n FROM pg_temp.r7m_change_log GROUP BY tbl, k, r) AS a "
      "WHERE n <> 0 GROUP BY tbl, k) AS b GROUP BY tbl",
      {}, true);
  for (const auto& row : logged.rows) {
    if (row.size() < 4) continue;
    TableChanges change;
    change.table = row[0].text;
    change.inserted = std::stoll(row[1].text);
    change.updated = std::stoll(row[2].text);
    change.deleted = std::stoll(row[3].text);
    if (change.inserted + change.updated + change.deleted > 0) {
      by_name.emplace(Lower(change.table), std::move(change));
    }
  }
  bool exact = true;
  for (const auto& [name, counts] : OperationsOfUnwatchedTables(conn)) {
    std::array<int64_t, 3> was{0, 0, 0};
    if (auto found = baseline.find(name); found != baseline.end()) was = found->second;
    TableChanges change;
    change.table = name;
    // (A TRUNCATE sets the counts back; no count goes below nothing.)
    change.inserted = std::max<int64_t>(0, counts[0] - was[0]);
    change.updated = std::max<int64_t>(0, counts[1] - was[1]);
    change.deleted = std::max<int64_t>(0, counts[2] - was[2]);
    if (change.inserted + change.updated + change.deleted <= 0) continue;
    exact = false;
    by_name.emplace(Lower(name), std::move(change));
  }
  ChangeReport report;
  report.exact = exact;
  for (auto& [key, change] : by_name) report.tables.push_back(std::move(change));
  return report;
}

}  // namespace rt::data::odbc
