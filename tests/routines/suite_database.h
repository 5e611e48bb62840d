// A fresh suite database per test: a temporary SQLite file on which the suite's
// installer has run its scripts (schema, procedures, reference data) through the
// data access layer, a context property string for it, and a data source bound to
// that string.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/data/ado.h"
#include "src/context/cparse.h"
#include "src/context/data_source.h"
#include "suite/setup/installer.h"
#include "tests/pg/test_engine.h"

namespace r7m::testing_support {

class SuiteDatabase {
 public:
  // `dbms_version` names the capability cache group of the context, so a test that
  // changes what the database offers can use a group of its own.
  explicit SuiteDatabase(const std::string& dbms_version = "3") {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("r7m_routines_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "suite.db").string();
    engine_db_ = std::make_unique<r7m_test::EngineDatabase>(path_);
    suite::setup::InstallSuiteDatabase(ConnectionText());
    dsn_ = "ConnectString={" + ConnectionText() + "};DBMS Name=" + engine_db_->DbmsName() +
           ";DBMS Version=" + dbms_version + ";LANGUAGE=chs;UserName=tester;UserID=16394";
    auto parse = std::make_shared<CParse>();
    parse->ParseString(dsn_);
    data_source_.SetParseObject(parse);
  }
  ~SuiteDatabase() {
    engine_db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SuiteDatabase(const SuiteDatabase&) = delete;
  SuiteDatabase& operator=(const SuiteDatabase&) = delete;

  std::string ConnectionText() const { return engine_db_->ConnectionString(); }
  const std::string& Dsn() const { return dsn_; }
  const cDataSource& DataSource() const { return data_source_; }

  std::shared_ptr<rt::data::Connection> Open() const {
    auto connection = rt::data::Connection::Create();
    connection->Open(ConnectionText());
    connection->SetCursorLocation(rt::data::kUseClient);
    return connection;
  }
  // Runs a statement or batch on a connection of its own.
  void Run(const std::string& sql) const {
    auto connection = Open();
    connection->Execute(sql);
    connection->Close();
  }
  // The first column of the first row of a query (Empty when it returns no row).
  rt::Variant Scalar(const std::string& sql) const {
    auto connection = Open();
    auto recordset = connection->Execute(sql);
    rt::Variant value =
        recordset->IsEOF() ? rt::Variant() : recordset->FieldValue(rt::Variant(int32_t{0}));
    connection->Close();
    return value;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<r7m_test::EngineDatabase> engine_db_;  // the database of the selected engine
  std::string dsn_;
  cDataSource data_source_;
};

// The error a call raises; fails the test when it raises none.
template <class F>
rt::ComError ErrorOf(F&& fn) {
  try {
    fn();
  } catch (const rt::ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return rt::ComError(0, "", "");
}

// The batches sent to the data layer while it lives, in order, as the library wrote
// them (before any translation).
class SentSql {
 public:
  SentSql() {
    rt::data::SetTraceSink([this](const rt::data::TraceEvent& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(event.sent);
    });
  }
  ~SentSql() { rt::data::SetTraceSink(nullptr); }
  SentSql(const SentSql&) = delete;
  SentSql& operator=(const SentSql&) = delete;
  // The batches that begin with one of `prefixes` (letter case counts), in order:
  // the library's statements without the connections' own set-up.
  std::vector<std::string> StartingWith(std::initializer_list<const char*> prefixes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const std::string& text : sent_) {
      for (const char* prefix : prefixes) {
        if (text.rfind(prefix, 0) == 0) {
          found.push_back(text);
          break;
        }
      }
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

}  // namespace r7m::testing_support
