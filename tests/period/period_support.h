// What the period scenario tests share: their account set (the installed suite, a new
// account set at standard-cost period 2011.01, twelve periods a year:
// tests/fixture/account_set.h), the tables a period operation touches, and stand-ins
// for the components the operations call.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "runtime/com/error.h"
#include "runtime/com/registry.h"
#include "runtime/com/variant.h"
#include "tests/fixture/account_set.h"

namespace r7m::period::testing {

using fixture::AccountSet;
using fixture::RaisedBy;
using fixture::Shown;
using fixture::SqlTrace;
using Entry = AccountSet::Entry;
using CustomEntry = AccountSet::CustomEntry;

// The tables a period operation reads or writes: their dump is equal before and after
// a call that left the database as it was.
inline const std::vector<std::string> kPeriodTables = {
    "t_SystemProfile",          "StdCostBalance",
    "StdCost_StandardData",     "StdCost_StandardDataEntry",
    "StdCost_CustomExpStdData", "StdCost_CustomExpStdDataEntry",
    "t_BillCodeRule",           "StdCost_RptInvBalDiff",
    "StdCost_VarSettleMat",     "StdCost_VarSettleICMO",
};

// Makes `progid` create through `factory` while it lives.
class StandIn {
 public:
  StandIn(const std::string& progid, rt::Factory factory);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  std::string progid_;
};

// A component with one method, `method`, that runs `body` with the call's arguments.
rt::ObjectPtr MakeComponent(const std::string& class_name, const std::string& method,
                            std::function<rt::Variant(std::span<rt::Variant>)> body);

}  // namespace r7m::period::testing
