#include "runtime/data/odbc/pg_change_log.h"

#include <algorithm>
#include <array>
#include <map>

#include "runtime/com/error.h"
#include "runtime/com/object.h"
#include "runtime/data/odbc/odbc_api.h"

namespace rt::data::odbc {
namespace {

// Puts the triggers on each base table of the schema without them, skipping those
// this login may not change (not its owner) and, once one is held by another
// transaction, the rest: the recording transaction does not wait for them. Each table
// gets a trigger function of its own, so that its key is spelt out in statements that
// are planned once: the primary key's columns, or the whole row where there is none.
std::string WatchFunctionSql() {
  return "CREATE OR REPLACE FUNCTION r7m_watch_tables() RETURNS void LANGUAGE plpgsql AS $f$ "
         "DECLARE v_table record; v_key text; v_fn text; "
         "v_saved text := current_setting('lock_timeout'); "
         "v_on text := 'WHEN (current_setting(''r7m.record_changes'', true) = ''on'')'; "
         "BEGIN "
         "PERFORM set_config('lock_timeout', '200ms', true); "
         "FOR v_table IN SELECT c.oid, c.relname FROM pg_class AS c "
         "JOIN pg_namespace AS n ON n.oid = c.relnamespace "
         "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND NOT c.relispartition "
         "AND NOT EXISTS (SELECT 1 FROM pg_trigger AS g WHERE g.tgrelid = c.oid AND "
         "g.tgname = 'r7m_changes_u') LOOP "
         "SELECT CASE count(*) WHEN 0 THEN 't::text' "
         "WHEN 1 THEN min(format('t.%I::text', a.attname)) "
         "ELSE 'ROW(' || string_agg(format('t.%I', a.attname), ', ' ORDER BY ik.n) || ')::text' "
         "END INTO v_key "
         "FROM pg_index AS i CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY "
         "AS ik(attnum, n) JOIN pg_attribute AS a ON a.attrelid = i.indrelid AND "
         "a.attnum = ik.attnum WHERE i.indrelid = v_table.oid AND i.indisprimary; "
         "v_fn := 'r7m_log_changes_' || v_table.oid; "
         "BEGIN "
         "EXECUTE format('CREATE OR REPLACE FUNCTION %I.%I() RETURNS trigger LANGUAGE plpgsql "
         "AS %L', current_schema(), v_fn, format($body$BEGIN "
         "IF current_setting('r7m.record_changes', true) IS DISTINCT FROM 'on' THEN "
         "RETURN NULL; END IF; "
         "IF TG_OP = 'INSERT' THEN "
         "IF NOT EXISTS (SELECT FROM r7m_new) THEN RETURN NULL; END IF; "
         "INSERT INTO pg_temp.r7m_change_log SELECT %1$L, %2$s, t::text, 1 FROM r7m_new AS t; "
         "ELSIF TG_OP = 'DELETE' THEN "
         "IF NOT EXISTS (SELECT FROM r7m_old) THEN RETURN NULL; END IF; "
         "INSERT INTO pg_temp.r7m_change_log SELECT %1$L, %2$s, t::text, -1 FROM r7m_old AS t; "
         "ELSIF TG_OP = 'UPDATE' THEN "
         "IF NOT EXISTS (SELECT FROM r7m_new) THEN RETURN NULL; END IF; "
         // The rows an UPDATE left as they were cancel out at once.
         "INSERT INTO pg_temp.r7m_change_log SELECT %1$L, k, r, sum(s) FROM ("
         "SELECT %2$s AS k, t::text AS r, -1 AS s FROM r7m_old AS t UNION ALL "
         "SELECT %2$s, t::text, 1 FROM r7m_new AS t) AS c GROUP BY k, r HAVING sum(s) <> 0; "
         "ELSE "  // TRUNCATE, before it runs
         "INSERT INTO pg_temp.r7m_change_log SELECT %1$L, %2$s, t::text, -1 FROM %3$I.%1$I AS t; "
         "END IF; RETURN NULL; END$body$, v_table.relname, v_key, current_schema())); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_i AFTER INSERT ON %I.%I REFERENCING "
         "NEW TABLE AS r7m_new FOR EACH STATEMENT %s EXECUTE FUNCTION %I.%I()', "
         "current_schema(), v_table.relname, v_on, current_schema(), v_fn); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_u AFTER UPDATE ON %I.%I REFERENCING "
         "OLD TABLE AS r7m_old NEW TABLE AS r7m_new FOR EACH STATEMENT %s EXECUTE FUNCTION "
         "%I.%I()', current_schema(), v_table.relname, v_on, current_schema(), v_fn); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_d AFTER DELETE ON %I.%I REFERENCING "
         "OLD TABLE AS r7m_old FOR EACH STATEMENT %s EXECUTE FUNCTION %I.%I()', "
         "current_schema(), v_table.relname, v_on, current_schema(), v_fn); "
         "EXECUTE format('CREATE TRIGGER r7m_changes_t BEFORE TRUNCATE ON %I.%I "
         "FOR EACH STATEMENT %s EXECUTE FUNCTION %I.%I()', "
         "current_schema(), v_table.relname, v_on, current_schema(), v_fn); "
         "EXCEPTION WHEN insufficient_privilege THEN NULL; "
         "WHEN lock_not_available THEN EXIT; "
         "END; END LOOP; "
         "PERFORM set_config('lock_timeout', v_saved, true); "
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

}  // namespace

std::string PostgresChangeLogSetupSql() {
  // Made where missing or different (an earlier release's), and left alone where the
  // same, so that sessions setting the database up at once do not replace each other's.
  auto made_once = [](const std::string& name, const std::string& sql) {
    const size_t begin = sql.find("$f$") + 3;
    const std::string body = sql.substr(begin, sql.rfind("$f$") - begin);
    return "IF NOT EXISTS (SELECT 1 FROM pg_proc AS p JOIN pg_namespace AS n ON n.oid = "
           "p.pronamespace WHERE p.proname = '" +
           name +
           "' AND n.nspname = current_schema() "
           "AND p.prosrc = " +
           Quoted(body) + ") THEN EXECUTE " + Quoted(sql) + "; END IF; ";
  };
  return "DO $$ BEGIN " + made_once("r7m_watch_tables", WatchFunctionSql()) + "END $$";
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
