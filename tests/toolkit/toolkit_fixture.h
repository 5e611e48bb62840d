// What the record command toolkit's tests share: their account set (the suite's schema
// and reference data run through the data access layer, the toolkit's error items and a
// few test tables, on the test engine: tests/fixture/account_set.h) and a provider that
// counts the sessions it opens. Each account set gets a "DBMS Version" of its own, so
// that its capability cache and data-type catalogue groups start empty whatever earlier
// tests in the process loaded.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/provider.h"
#include "tests/fixture/account_set.h"

namespace r7m::toolkit_test {

using fixture::FreshVersion;
using fixture::RaisedBy;
using StatementLog = fixture::SqlTrace;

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

class AccountSet : public fixture::AccountSet {
 public:
  // `provider` names the provider of the connection string (SQLite or kCountingProvider,
  // over the test engine); `dir` is the folder to make the file in (a fresh one when
  // empty), removed with the set. A set given a folder is always an embedded file.
  explicit AccountSet(const std::string& provider = "SQLite", std::filesystem::path dir = {});
};

}  // namespace r7m::toolkit_test
