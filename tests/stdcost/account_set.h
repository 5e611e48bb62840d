// A small account set for the standard-cost scenario tests: a fresh database with
// the suite's schema, procedures, reference data and the result tables of cost
// types 1, 2 and 3. By default it is an embedded file of its own, installed once
// per test program and copied for each account set, so every test starts from the
// same new account set. With R7M_TEST_ENGINE=postgres and R7M_PG_CONNECT naming a
// cluster, each account set is a fresh PostgreSQL database instead, installed the
// same way and dropped afterwards.
//
// Rows are written and read back through the data access layer in T-SQL, as the
// suite's other tiers would.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"

namespace r7m::stdcost::testing {

class AccountSet {
 public:
  AccountSet();
  ~AccountSet();
  AccountSet(const AccountSet&) = delete;
  AccountSet& operator=(const AccountSet&) = delete;

  // The context property string of the account set, in `language`.
  std::string Dsn(const std::string& language = "chs") const;
  const std::string& ConnectString() const { return connect_string_; }
  // "SQLite" or "PostgreSQL".
  const std::string& DbmsName() const { return dbms_name_; }

  // Runs a T-SQL batch on a connection of its own (autocommit).
  void Exec(const std::string& tsql) const;
  // The rows of a query, fully fetched.
  std::vector<std::vector<rt::Variant>> Rows(const std::string& tsql) const;
  // The first column of the first row; Empty when there is no row.
  rt::Variant Value(const std::string& tsql) const;
  // Value as a number (Null and Empty raise).
  double Number(const std::string& tsql) const;
  // Value as text ("<null>" for Null).
  std::string Text(const std::string& tsql) const;
  int32_t Count(const std::string& table_and_where) const;

  // Every row of every table, each table's rows sorted, as one text: equal before
  // and after a call when the call left the database as it was.
  std::string Dump() const;

 private:
  std::string path_;  // the embedded file, empty on PostgreSQL
  std::string connect_string_;
  std::string dbms_name_;
  std::shared_ptr<void> server_database_;  // keeps a PostgreSQL database alive
};

// The text of a value as the dumps and messages show it: numbers without trailing
// zeros ("12.35", "37"), dates "YYYY-MM-DD[ HH:MM:SS]", Null "<null>".
std::string Shown(const rt::Variant& value);

// Records every batch sent to the database while it lives.
class SqlTrace {
 public:
  SqlTrace();
  ~SqlTrace();
  SqlTrace(const SqlTrace&) = delete;
  SqlTrace& operator=(const SqlTrace&) = delete;

  const std::vector<std::string>& Sent() const { return sent_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  // The batches sent, without the connections' own set-up statements.
  std::vector<std::string> Work() const;
  void Clear() {
    sent_.clear();
    errors_.clear();
  }

 private:
  std::vector<std::string> sent_;
  std::vector<std::string> errors_;
};

// The first position where `got` and `want` differ, with some text around it, or ""
// when they are equal: readable failure messages for long batches.
std::string FirstDifference(const std::string& got, const std::string& want);

// A dctPara of the given pairs.
std::shared_ptr<rt::lumo::Dictionary> Para(
    std::initializer_list<std::pair<const char*, rt::Variant>> pairs);

// The localised text that the suite's resource loader gives for a built-in text.
std::string LoaderText(const std::string& text, const std::string& language);

// Today's date serial (local time, midnight).
double Today();

}  // namespace r7m::stdcost::testing
