// The routines' account set: the installed suite (tests/fixture/account_set.h) and a
// data source bound to its context.
#pragma once

#include <memory>
#include <string>

#include "tests/fixture/account_set.h"

namespace r7m::testing_support {

using fixture::RaisedBy;
using fixture::SqlTrace;

class SuiteDatabase : public fixture::AccountSet {
 public:
  // `dbms_version` names the capability cache group of the context, so a test that
  // changes what the database offers can use a group of its own.
  explicit SuiteDatabase(const std::string& dbms_version = "3")
      : fixture::AccountSet(InVersion(dbms_version)),
        data_source_(fixture::AccountSet::DataSource()) {}

  const cDataSource& DataSource() const { return *data_source_; }

 private:
  static fixture::AccountSetOptions InVersion(const std::string& dbms_version) {
    fixture::AccountSetOptions options;
    options.dbms_version = dbms_version;
    return options;
  }

  std::shared_ptr<cDataSource> data_source_;
};

}  // namespace r7m::testing_support
