// A fresh PostgreSQL database per test, made on the cluster that R7M_PG_CONNECT
// names (./dev test starts a private one) and dropped afterwards. Tests skip when
// the variable is unset.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/odbc/link_pool.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/data/odbc/odbc_target.h"

namespace rt::data::pg_testing {

// The cluster's connection string, or empty.
inline std::string ClusterConnectionText() {
  const char* text = std::getenv("R7M_PG_CONNECT");
  return text ? text : "";
}

// `text` with its Database key replaced.
inline std::string WithDatabase(const std::string& text, const std::string& database) {
  ConnectionString cs = ConnectionString::Parse(text);
  std::string out;
  bool replaced = false;
  for (const auto& [key, value] : cs.Pairs()) {
    std::string v = value;
    std::string k = key;
    for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (k == "database") {
      v = database;
      replaced = true;
    }
    out += key + "=" + (v.find(';') != std::string::npos ? "{" + v + "}" : v) + ";";
  }
  if (!replaced) out += "Database=" + database + ";";
  return out;
}

// Runs one statement on the cluster's own database, outside the data layer (for
// CREATE/DROP DATABASE, which no T-SQL batch holds).
inline void RunOnCluster(const std::string& sql) {
  auto target =
      odbc::MapConnectionString(ConnectionString::Parse(ClusterConnectionText()), "", "", {});
  auto conn = odbc::PhysicalConnection::Connect(target.odbc_text, target.secrets);
  conn->Execute(sql, {}, false);
}

class PgDatabase {
 public:
  // A new empty database, or a copy of the database `template_name` (which then must
  // have no open session: its idle pooled ones are closed first).
  explicit PgDatabase(const std::string& template_name = "") {
    static std::atomic<int> counter{0};
    name_ = "r7m_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    if (template_name.empty()) {
      RunOnCluster("CREATE DATABASE " + name_);
    } else {
      odbc::testing::DrainPool();
      RunOnCluster("CREATE DATABASE " + name_ + " TEMPLATE " + template_name);
    }
    text_ = WithDatabase(ClusterConnectionText(), name_);
  }
  ~PgDatabase() {
    try {
      odbc::testing::DrainPool();
      RunOnCluster("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  const std::string& ConnectionText() const { return text_; }
  const std::string& Name() const { return name_; }
  // Runs PostgreSQL's own SQL on this database, past the data access layer: for
  // set-ups that T-SQL cannot express (a trigger that refuses a write).
  void RunNative(const std::string& sql) const {
    auto target = odbc::MapConnectionString(ConnectionString::Parse(text_), "", "", {});
    auto conn = odbc::PhysicalConnection::Connect(target.odbc_text, target.secrets);
    conn->Execute(sql, {}, false);
  }
  std::shared_ptr<Connection> Open() const {
    auto c = Connection::Create();
    c->Open(text_);
    return c;
  }

 private:
  std::string name_;
  std::string text_;
};

}  // namespace rt::data::pg_testing

// Skips the test when no PostgreSQL cluster was given.
#define R7M_REQUIRE_PG()                                                     \
  do {                                                                       \
    if (::rt::data::pg_testing::ClusterConnectionText().empty())             \
      GTEST_SKIP() << "R7M_PG_CONNECT is not set: no PostgreSQL to test on"; \
  } while (0)
