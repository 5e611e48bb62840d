// One truth for an item's columns that the suite's schema keeps in two tables.
//
// The item master t_ICItem carries the plan price, the standard cost and the two
// accounts that the item's detail tables carry too: t_ICItemMaterial (FPlanPrice,
// FAPAcctID) and t_ICItemStandard (FStandardCost, FPOVAcctID). The library writes the
// detail tables (applying a requisition sets t_ICItemMaterial.FPlanPrice) and reads the
// master (the next requisition proposes from t_ICItem.FPlanPrice), as the ERP whose
// t_ICItem joins the detail tables does. Triggers keep the copies in step:
//  - a change of one of these columns in any of the three tables, and a new row of any
//    of them, is written to the others: the values written last are the item's, as
//    if t_ICItem were the view over its detail tables that it is in the ERP (a detail
//    row made by the enabling procedure copies the item's values anyway).
// Each trigger writes only rows whose value differs, so the trigger that answers a
// change finds nothing left to change and nothing recurses. (On PostgreSQL the triggers
// are per statement; an earlier release's per-row ones are replaced.) T-SQL cannot say this to
// the dialect engine, so the triggers are each engine's own, installed as native
// schema steps (runtime/data/native_schema.h): by the installer with the schema, and on
// an older account set by the first connection that may create objects.
#include <cctype>
#include <string>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/data/native_schema.h"

namespace suite::setup {
namespace {

// The columns that each detail table shares with t_ICItem.
struct Detail {
  const char* table;
  const char* short_name;
  const char* columns[2];
};
constexpr Detail kDetails[] = {
    {"t_ICItemMaterial", "material", {"FPlanPrice", "FAPAcctID"}},
    {"t_ICItemStandard", "standard", {"FStandardCost", "FPOVAcctID"}},
};
constexpr int kTriggerCount = 6;  // per engine: 2 on t_ICItem, 2 on each detail table

// "a = NEW.a, b = NEW.b" and "(a IS NOT NEW.a OR ...)" for a detail's columns.
std::string SetFrom(const Detail& d, const std::string& from, const char* eq = " = ") {
  return std::string(d.columns[0]) + eq + from + "." + d.columns[0] + ", " + d.columns[1] + eq +
         from + "." + d.columns[1];
}
std::string Differs(const Detail& d, const std::string& from, const std::string& is_not) {
  return std::string("(") + d.columns[0] + is_not + from + "." + d.columns[0] + " OR " +
         d.columns[1] + is_not + from + "." + d.columns[1] + ")";
}

// t_ICItem's values written to its detail rows where they differ.
std::string ItemToDetails(const std::string& is_not, bool lower) {
  std::string sql;
  for (const auto& d : kDetails) {
    std::string table = lower ? rt::Lower(d.table) : d.table;
    sql += "UPDATE " + table + " SET " + SetFrom(d, "NEW") + " WHERE FItemID = NEW.FItemID AND " +
           Differs(d, "NEW", is_not) + "; ";
  }
  return sql;
}

std::string SqliteScript() {
  std::string s;
  std::string item_columns;
  for (const auto& d : kDetails)
    item_columns +=
        std::string(item_columns.empty() ? "" : ", ") + d.columns[0] + ", " + d.columns[1];
  s += "CREATE TRIGGER IF NOT EXISTS r7m_item_sync_item_update AFTER UPDATE OF " + item_columns +
       " ON t_ICItem BEGIN " + ItemToDetails(" IS NOT ", false) + "END;\n";
  s += "CREATE TRIGGER IF NOT EXISTS r7m_item_sync_item_insert AFTER INSERT ON t_ICItem BEGIN " +
       ItemToDetails(" IS NOT ", false) + "END;\n";
  for (const auto& d : kDetails) {
    std::string cols = std::string(d.columns[0]) + ", " + d.columns[1];
    std::string name = std::string("r7m_item_sync_") + d.short_name;
    s += "CREATE TRIGGER IF NOT EXISTS " + name + "_update AFTER UPDATE OF " + cols + " ON " +
         d.table + " BEGIN UPDATE t_ICItem SET " + SetFrom(d, "NEW") +
         " WHERE FItemID = NEW.FItemID AND " + Differs(d, "NEW", " IS NOT ") + "; END;\n";
    s += "CREATE TRIGGER IF NOT EXISTS " + name + "_insert AFTER INSERT ON " + d.table +
         " BEGIN UPDATE t_ICItem SET " + SetFrom(d, "NEW") + " WHERE FItemID = NEW.FItemID AND " +
         Differs(d, "NEW", " IS NOT ") + "; END;\n";
  }
  return s;
}

// On PostgreSQL the triggers are per statement, with the statement's rows as
// transition tables: a set-based UPDATE of a detail table is then one UPDATE of t_ICItem,
// not one per row (which also made every statement-level trigger of t_ICItem fire once
// per row). A trigger of a statement that changed no row returns at once, so that the
// answers stop where nothing is left to change.
std::string Changed(const Detail& d, const std::string& o, const std::string& n) {
  std::string c0 = rt::Lower(d.columns[0]), c1 = rt::Lower(d.columns[1]);
  return "(" + o + "." + c0 + " IS DISTINCT FROM " + n + "." + c0 + " OR " + o + "." + c1 +
         " IS DISTINCT FROM " + n + "." + c1 + ")";
}
std::string SetFromRow(const Detail& d, const std::string& n) {
  std::string c0 = rt::Lower(d.columns[0]), c1 = rt::Lower(d.columns[1]);
  return c0 + " = " + n + "." + c0 + ", " + c1 + " = " + n + "." + c1;
}

// The rows of `table` whose columns of `d` an INSERT (`update` false) or an UPDATE made
// or changed, as "FROM ... WHERE ..." joined to `target` on the item.
std::string ChangedRows(const Detail& d, bool update, const std::string& target) {
  if (!update) {
    return " FROM r7m_sync_new AS n WHERE " + target + ".fitemid = n.fitemid";
  }
  return " FROM r7m_sync_new AS n JOIN r7m_sync_old AS o ON o.fitemid = n.fitemid WHERE " + target +
         ".fitemid = n.fitemid AND " + Changed(d, "o", "n");
}

std::string SyncFunction(const std::string& name, const std::string& body) {
  return "CREATE OR REPLACE FUNCTION " + name +
         "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NOT EXISTS (SELECT FROM r7m_sync_new) THEN RETURN NULL; END IF; " +
         body + "RETURN NULL; END $$";
}

std::string SyncTrigger(const std::string& name, const std::string& table, bool update,
                        const std::string& function) {
  return "CREATE TRIGGER " + name + " AFTER " + (update ? "UPDATE" : "INSERT") + " ON " + table +
         " REFERENCING " + (update ? "OLD TABLE AS r7m_sync_old " : "") +
         "NEW TABLE AS r7m_sync_new FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()";
}

std::vector<std::string> PostgresStatements() {
  std::vector<std::string> out;
  for (bool update : {true, false}) {
    std::string body;
    for (const auto& d : kDetails) {
      std::string table = rt::Lower(d.table);
      body += "UPDATE " + table + " SET " + SetFromRow(d, "n") + ChangedRows(d, update, table) +
              " AND " + Changed(d, table, "n") + "; ";
    }
    const std::string kind = update ? "update" : "insert";
    out.push_back(SyncFunction("r7m_item_sync_from_item_" + kind, body));
    out.push_back("DROP TRIGGER IF EXISTS r7m_item_sync_item_" + kind + " ON t_icitem");
    out.push_back(SyncTrigger("r7m_item_sync_item_" + kind, "t_icitem", update,
                              "r7m_item_sync_from_item_" + kind));
  }
  for (const auto& d : kDetails) {
    std::string table = rt::Lower(d.table);
    std::string name = std::string("r7m_item_sync_") + d.short_name;
    for (bool update : {true, false}) {
      const std::string kind = update ? "update" : "insert";
      out.push_back(
          SyncFunction(name + "_to_item_" + kind, "UPDATE t_icitem SET " + SetFromRow(d, "n") +
                                                      ChangedRows(d, update, "t_icitem") + " AND " +
                                                      Changed(d, "t_icitem", "n") + "; "));
      out.push_back("DROP TRIGGER IF EXISTS " + name + "_" + kind + " ON " + table);
      out.push_back(SyncTrigger(name + "_" + kind, table, update, name + "_to_item_" + kind));
    }
  }
  // The functions of the row-level triggers an earlier release made.
  out.push_back("DROP FUNCTION IF EXISTS r7m_item_sync_from_item()");
  for (const auto& d : kDetails) {
    out.push_back("DROP FUNCTION IF EXISTS r7m_item_sync_" + std::string(d.short_name) +
                  "_to_item()");
  }
  return out;
}

rt::data::NativeSchemaStep ItemColumnsStep() {
  rt::data::NativeSchemaStep step;
  step.name = "item columns in step";
  const std::string count = std::to_string(kTriggerCount);
  step.sqlite_needed =
      "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) IN "
      "('t_icitem', 't_icitemmaterial', 't_icitemstandard')) = 3 AND (SELECT count(*) FROM "
      "sqlite_master WHERE type = 'trigger' AND name LIKE 'r7m_item_sync_%') < " +
      count;
  step.sqlite_script = SqliteScript();
  step.postgres_needed =
      "SELECT CASE WHEN to_regclass('t_icitem') IS NOT NULL AND to_regclass('t_icitemmaterial') "
      "IS NOT NULL AND to_regclass('t_icitemstandard') IS NOT NULL AND (SELECT count(*) FROM "
      "pg_trigger WHERE tgname LIKE 'r7m_item_sync_%' AND NOT tgisinternal AND "
      "(tgtype & 1) = 0) < " +
      count + " THEN 1 ELSE 0 END";
  step.postgres_statements = PostgresStatements();
  return step;
}

const bool kRegistered = rt::data::RegisterNativeSchemaStep(ItemColumnsStep());

}  // namespace
}  // namespace suite::setup
