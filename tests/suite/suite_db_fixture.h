// The suite components' tests: an account set of the suite's schema and components'
// tables (tests/fixture/account_set.h) with the reference rows the tests rely on,
// written out here: the standard-cost period 2011.01 of twelve periods, open stock,
// the standard bills' numbering and the calendar of 2011 and 2012.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com/registry.h"
#include "runtime/host/transaction.h"
#include "tests/fixture/account_set.h"

namespace suite_test {

using r7m::fixture::RaisedBy;

// A late-bound call whose arguments come back changed when the callee writes them,
// as by-reference arguments do.
inline rt::Variant CallByRef(const rt::ObjectPtr& target, std::string_view name,
                             std::vector<rt::Variant>& args) {
  return target->Invoke(name, rt::CallKind::kMethod, args);
}

class SuiteDbTest : public testing::Test {
 protected:
  using Script = suite::setup::Script;

  void SetUp() override {
    r7m::fixture::AccountSetOptions options;
    options.contents = r7m::fixture::AccountSet::Contents::kScripts;
    options.scripts = {Script::kSchema, Script::kComponents};
    set_ = std::make_unique<r7m::fixture::AccountSet>(options);
    connect_string_ = set_->ConnectString();
    dsn_ = set_->Dsn();
    set_->SetProfile("StdCost", "CurrentYear", "2011");
    set_->SetProfile("StdCost", "CurrentPeriod", "1");
    set_->SetProfile("GL", "PeriodCount", "12");
    set_->SetProfile("IC", "ICClosed", "0");
    set_->AddBillCodeRules();
    set_->AddCalendar(2011, 2012);
  }
  void TearDown() override { set_.reset(); }

  std::shared_ptr<rt::data::Connection> Open() const { return set_->Open(); }
  // Runs a statement on a connection of its own (enlisted when a host transaction runs).
  void Exec(const std::string& sql) const { set_->Exec(sql); }
  // The first column of the first row of a query, Empty when it gives no row.
  rt::Variant Value(const std::string& sql) const { return set_->Value(sql); }

  std::unique_ptr<r7m::fixture::AccountSet> set_;
  std::string connect_string_;
  std::string dsn_;
};

}  // namespace suite_test
