// The engine a scenario fixture runs on. With R7M_TEST_ENGINE=postgres (and
// R7M_PG_CONNECT naming a cluster) a fixture that honours it makes a fresh PostgreSQL
// database instead of an embedded file; otherwise, and by default, SQLite. ctest runs
// such an area a second time with the variable set (tests/pg/CMakeLists.txt).
//
// To make a fixture engine-aware: keep an EngineDatabase for the test's lifetime and
// take its connection string and DBMS name where the fixture wrote SQLite's.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/pg/pg_database.h"

namespace r7m_test {

// True when the fixtures are asked to run on PostgreSQL and a cluster is given.
inline bool OnPostgres() {
  const char* engine = std::getenv("R7M_TEST_ENGINE");
  return engine && std::string(engine) == "postgres" &&
         !rt::data::pg_testing::ClusterConnectionText().empty();
}

// A fresh database of the selected engine, gone with the object (on SQLite the
// caller's file, which the caller removes as before).
class EngineDatabase {
 public:
  explicit EngineDatabase(const std::string& sqlite_path) {
    if (OnPostgres()) {
      pg_ = std::make_unique<rt::data::pg_testing::PgDatabase>();
      text_ = pg_->ConnectionText();
    } else {
      text_ = "Provider=SQLite;Data Source=" + sqlite_path;
    }
  }
  const std::string& ConnectionString() const { return text_; }
  const char* DbmsName() const { return pg_ ? "PostgreSQL" : "SQLite"; }

 private:
  std::unique_ptr<rt::data::pg_testing::PgDatabase> pg_;
  std::string text_;
};

}  // namespace r7m_test
