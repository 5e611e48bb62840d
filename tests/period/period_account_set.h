// A small account set for the period scenario tests: a fresh database made by the
// suite's installer (schema, procedures, components' tables, reference data of a new
// account set), an embedded file of its own or, with R7M_TEST_ENGINE=postgres, a
// PostgreSQL database of its own (tests/pg/test_engine.h). The database is installed
// once per test program and copied for each account set, so every test starts from
// the same new account set (standard-cost period 2011.01, twelve periods a year).
//
// Rows are written and read back through the data access layer in T-SQL, as the
// suite's other tiers would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/registry.h"
#include "runtime/com/variant.h"

namespace rt::data::pg_testing {
class PgDatabase;
}

namespace r7m::period::testing {

struct Entry {
  int32_t index;
  int32_t cost_center;
  double qty;
  rt::Variant note;  // text or Null
};

struct CustomEntry {
  int32_t index;
  int32_t cost_object;
  int32_t cost_center;
  int32_t operation;
  double qty;
  rt::Variant note;   // text or Null
  rt::Variant model;  // text or Null
};

class PeriodAccountSet {
 public:
  PeriodAccountSet();
  ~PeriodAccountSet();
  PeriodAccountSet(const PeriodAccountSet&) = delete;
  PeriodAccountSet& operator=(const PeriodAccountSet&) = delete;

  // The context property string of the account set.
  std::string Dsn() const;

  // Runs a T-SQL batch on a connection of its own (autocommit).
  void Exec(const std::string& tsql) const;
  // Runs the engine's own SQL, past the data access layer: for faults that T-SQL
  // cannot set up (a trigger that refuses a write). One text per engine.
  void ExecNative(const std::string& sqlite_sql, const std::string& postgres_sql) const;
  // "SQLite" or "PostgreSQL".
  const char* DbmsName() const;
  // The rows of a query, each value as Shown gives it.
  std::vector<std::vector<std::string>> Rows(const std::string& tsql) const;
  // The first column of the first row as Shown gives it; "" when there is no row.
  std::string Text(const std::string& tsql) const;
  int32_t Count(const std::string& table_and_where) const;

  // Writes the profile entry (category, key), adding the row when it is missing.
  void SetProfile(const std::string& category, const std::string& key, const std::string& value);
  void RemoveProfile(const std::string& category, const std::string& key);
  // The standard-cost period as the profile names it, "2011.9" style ("year.period").
  std::string ProfilePeriod() const;

  void AddStandardData(int32_t fid, const std::string& year_period, const std::string& bill_no,
                       const std::string& standard_name, const std::vector<Entry>& entries) const;
  void AddCustomExpData(int32_t fid, int32_t year, int32_t period, const std::string& bill_no,
                        const std::string& standard_name,
                        const std::vector<CustomEntry>& entries) const;
  // One StdCostBalance row; the figures go to the opening columns for types 1 and 2
  // and to the closing columns for types 3 and 4.
  void AddBalance(int32_t year, int32_t period, int32_t type, int32_t cost_center, double qty,
                  double not_stock_qty, double amount) const;

  // Every row of the tables a period operation reads or writes, sorted, as one text:
  // equal before and after a call when the call left the database as it was.
  std::string Dump() const;

 private:
  std::string path_;                                      // SQLite: the file
  std::shared_ptr<rt::data::pg_testing::PgDatabase> pg_;  // PostgreSQL: the database
  std::string connect_string_;
};

// The text of a value: numbers without trailing zeros ("12.5", "37"), Null "<null>".
std::string Shown(const rt::Variant& value);

// Records the batches sent to the database while it lives.
class SqlTrace {
 public:
  SqlTrace();
  ~SqlTrace();
  SqlTrace(const SqlTrace&) = delete;
  SqlTrace& operator=(const SqlTrace&) = delete;
  // The batches sent that begin with `prefix` (letter case counts).
  std::vector<std::string> StartingWith(const std::string& prefix) const;
  const std::vector<std::string>& Sent() const { return sent_; }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::vector<std::string> sent_;
  std::vector<std::string> errors_;
};

// Makes `progid` create through `factory` while it lives.
class StandIn {
 public:
  StandIn(const std::string& progid, rt::Factory factory);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  std::string progid_;
};

// A component with one method, `method`, that runs `body` with the call's arguments.
rt::ObjectPtr MakeComponent(const std::string& class_name, const std::string& method,
                            std::function<rt::Variant(std::span<rt::Variant>)> body);

// The error that `body` raises; fails the test when it raises none.
rt::ComError RaisedBy(const std::function<void()>& body);

}  // namespace r7m::period::testing
