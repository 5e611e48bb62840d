// A small account set for the record command toolkit's tests: the suite's schema and
// reference data run through the data access layer batch by batch, plus the toolkit's
// own error items and a few test tables. An embedded file or, with
// R7M_TEST_ENGINE=postgres, a PostgreSQL database of its own (tests/pg/test_engine.h). Each account
// set gets a "DBMS Version" of its own, so that its capability cache and data-type catalogue groups
// start empty whatever earlier tests in the process loaded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/data/ado.h"
#include "runtime/data/provider.h"
#include "src/context/data_source.h"

namespace r7m::toolkit_test {

// The error that `body` raises; fails the test when it raises none.
rt::ComError RaisedBy(const std::function<void()>& body);

// A provider that opens sessions of the test engine (SQLite, or PostgreSQL through
// ODBC) and counts them, and that can report provider properties of the test's
// choosing instead of the engine's. Registered once under kCountingProvider.
inline constexpr char kCountingProvider[] = "CountingSQLite";
class CountingProvider : public rt::data::Provider {
 public:
  static CountingProvider& Instance();
  std::unique_ptr<rt::data::Session> Open(const rt::data::ConnectionString& options,
                                          const std::string& user,
                                          const std::string& password) override;
  int Opens() const { return opens_.load(); }
  // Properties every later session reports; nullopt for SQLite's own.
  void SetProperties(std::optional<std::vector<std::pair<std::string, rt::Variant>>> properties);
  std::optional<std::vector<std::pair<std::string, rt::Variant>>> Properties() const;

 private:
  std::atomic<int> opens_{0};
  mutable std::mutex mutex_;
  std::optional<std::vector<std::pair<std::string, rt::Variant>>> properties_;
};

class AccountSet {
 public:
  // Creates the database and runs the scripts. `provider` names the provider of the
  // connection string (SQLite or kCountingProvider, over the test engine); `dir` is
  // the folder to make the file in (a fresh one when empty), removed with the set. A
  // set given a folder is always an embedded file.
  explicit AccountSet(const std::string& provider = "SQLite", std::filesystem::path dir = {});
  ~AccountSet();
  AccountSet(const AccountSet&) = delete;
  AccountSet& operator=(const AccountSet&) = delete;

  const std::string& ConnectString() const { return connect_string_; }
  std::filesystem::path DbPath() const { return dir_ / "acct.db"; }
  const std::string& Version() const { return version_; }
  // The context property string with this set's connection, the engine's DBMS Name,
  // the given language and this set's version (or `version` when given).
  std::string Dsn(const std::string& language = "chs", const std::string& version = "") const;
  // A data source over Dsn(...).
  std::shared_ptr<cDataSource> DataSource(const std::string& language = "chs",
                                          const std::string& version = "") const;

  std::shared_ptr<rt::data::Connection> Open() const;
  void Exec(const std::string& sql) const;
  // The first column of the first row, or Empty when there is none.
  rt::Variant Scalar(const std::string& sql) const;
  int64_t Count(const std::string& sql) const;

 private:
  void RunScript(const std::string& name) const;

  std::filesystem::path dir_;
  std::shared_ptr<void> server_database_;  // PostgreSQL: the database, dropped with the set
  std::string dbms_name_ = "SQLite";
  std::string connect_string_;
  std::string version_;
};

// A version text no other account set of the process has.
std::string FreshVersion();

// The batches sent to the data layer while a StatementLog lives.
class StatementLog {
 public:
  StatementLog();
  ~StatementLog();
  std::vector<std::string> Sent() const;
  // Sent batches that contain `fragment`.
  int CountContaining(const std::string& fragment) const;
};

}  // namespace r7m::toolkit_test
