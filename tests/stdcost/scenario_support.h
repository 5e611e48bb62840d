// What the standard-cost scenario tests share: their account set (the installed suite
// with the result tables of cost types 1, 2 and 3, tests/fixture/account_set.h) and
// a helper to read the resource loader's texts.
#pragma once

#include <string>

#include "tests/fixture/account_set.h"

namespace r7m::stdcost::testing {

using fixture::FirstDifference;
using fixture::Para;
using fixture::RaisedBy;
using fixture::Shown;
using fixture::SqlTrace;

// The scenarios' account set: the installed suite with the result tables of the cost
// types 2 and 3 as well.
class AccountSet : public fixture::AccountSet {
 public:
  AccountSet() : fixture::AccountSet(WithCostTypes()) {}

 private:
  static fixture::AccountSetOptions WithCostTypes() {
    fixture::AccountSetOptions options;
    options.cost_types = {2, 3};
    return options;
  }
};

// The localised text that the suite's resource loader gives for a built-in text.
std::string LoaderText(const std::string& text, const std::string& language);

// Today's date serial (local time, midnight).
double Today();

}  // namespace r7m::stdcost::testing
