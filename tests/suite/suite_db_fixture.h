// A temporary SQLite account set for the suite's component tests: the suite's schema
// scripts run through the data access layer as an installer would run them, so the
// components meet the tables they will meet in the field; the reference rows the tests
// rely on are the fixture's own, written out here.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/com/registry.h"
#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "tests/pg/test_engine.h"

namespace suite_test {

// A late-bound call whose arguments come back changed when the callee writes them,
// as by-reference arguments do.
inline rt::Variant CallByRef(const rt::ObjectPtr& target, std::string_view name,
                             std::vector<rt::Variant>& args) {
  return target->Invoke(name, rt::CallKind::kMethod, args);
}

// The error a call raises; fails the test when it raises none.
inline rt::ComError RaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error was raised";
  return rt::ComError(0, "", "");
}

class SuiteDbTest : public testing::Test {
 protected:
  void SetUp() override {
    // A name never used before in this process: pooled sessions of an earlier database
    // must not be mistaken for this one's.
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("r7m_suite_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    std::filesystem::remove(path_);
    engine_db_ = std::make_unique<r7m_test::EngineDatabase>(path_.string());
    connect_string_ = engine_db_->ConnectionString();
    dsn_ = "ConnectString={" + connect_string_ + "};DBMS Name=" + engine_db_->DbmsName() +
           ";LANGUAGE=chs;UserID=1";
    RunScript("schema.sql");
    RunScript("components.sql");
    Exec(
        "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES "
        "('StdCost', 'CurrentYear', '2011'), ('StdCost', 'CurrentPeriod', '1'), "
        "('GL', 'PeriodCount', '12'), ('IC', 'ICClosed', '0')");
    Exec(
        "INSERT INTO t_BillCodeRule (FBillType, FBillName, FPrefix, FSerialLength, FStep, FCurNo) "
        "VALUES (1010200, 'Standard data', 'BZSJ', 6, 1, 0), "
        "(1010204, 'Operation hours', 'GXGS', 6, 1, 0), "
        "(1010205, 'Custom expense standard data', 'ZDYF', 6, 1, 0)");
    // Calendar months of 2011 and 2012.
    std::string calendar =
        "INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES ";
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year : {2011, 2012}) {
      for (int month = 1; month <= 12; ++month) {
        int last = days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
        char row[96];
        std::snprintf(row, sizeof row, "%s(%d, %d, '%d-%02d-01', '%d-%02d-%02d')",
                      year == 2011 && month == 1 ? "" : ", ", year, month, year, month, year, month,
                      last);
        calendar += row;
      }
    }
    Exec(calendar);
  }
  void TearDown() override {
    engine_db_.reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(path_.string() + suffix);
  }

  // Runs one of the suite's scripts batch by batch (batches end at "GO" lines).
  void RunScript(const std::string& name) {
    std::ifstream in(std::filesystem::path(R7M_SOURCE_DIR) / "suite" / "db" / name);
    ASSERT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    auto connection = Open();
    std::string batch, line;
    std::istringstream lines(script);
    auto flush = [&] {
      if (batch.find_first_not_of(" \t\r\n") != std::string::npos) {
        try {
          connection->Execute(batch);
        } catch (const rt::ComError& e) {
          ADD_FAILURE() << name << ": " << e.Description() << "\n" << batch.substr(0, 400);
        }
      }
      batch.clear();
    };
    while (std::getline(lines, line)) {
      std::string trimmed = line;
      trimmed.erase(0, trimmed.find_first_not_of(" \t\r"));
      trimmed.erase(trimmed.find_last_not_of(" \t\r") + 1);
      if (trimmed == "GO" || trimmed == "go") {
        flush();
      } else {
        batch += line + "\n";
      }
    }
    flush();
    connection->Close();
  }

  std::shared_ptr<rt::data::Connection> Open() const {
    auto connection = rt::data::Connection::Create();
    connection->Open(connect_string_);
    connection->SetCursorLocation(rt::data::kUseClient);
    return connection;
  }
  // Runs a statement on a connection of its own (enlisted when a host transaction runs).
  void Exec(const std::string& sql) const {
    auto connection = Open();
    connection->Execute(sql);
    connection->Close();
  }
  // The first column of the first row of a query, Empty when it gives no row.
  rt::Variant Scalar(const std::string& sql) const {
    auto connection = Open();
    auto rs = connection->Execute(sql);
    rt::Variant value = rs->IsEOF() ? rt::Variant() : rs->FieldValue(rt::Variant(0));
    connection->Close();
    return value;
  }

  std::filesystem::path path_;
  std::unique_ptr<r7m_test::EngineDatabase> engine_db_;  // the database of the selected engine
  std::string connect_string_;
  std::string dsn_;
};

}  // namespace suite_test
