// The module PubFunction: business helper routines of the standard-cost module
// that belong to no one service class — checks on a single bill, numbers for new
// records, the server date and value routines. None of the library's public
// operations calls them.
//
// Errors: each routine states its error path. Thread safety: no state of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/context/data_source.h"

namespace r7m::pub_function {

// ---- Bill checks ---------------------------------------------------------------------
// Each check takes its own connection from `data_source` and closes it before it
// returns. `table_name` is the bill's master table; its entry table is the same name
// followed by "Entry". A table name that is not a plain identifier (letters, digits,
// "_", not beginning with a digit) is refused with error 5 before any SQL is sent.
//
// CheckVoucher, CheckCostType and CheckCostTypeSpc raise every error again with its
// number and description and with their tag ("PubFunction.<name>") put straight in
// front of the caught source, without a separator; CheckCostTypeSpc's error from
// its inner CheckCostType therefore carries both tags run together.

// True when the bill's FVchInterID (no value counts as 0) is above 0; False when
// there is no such bill.
bool CheckVoucher(const cDataSource& data_source, int32_t fid, const std::string& table_name);
// True when the bill's cost type (FCostTypeID) is system-defined (FSystemDefineCheck
// of StdCost_CostType); False when the bill or its cost type does not exist.
bool CheckCostType(const cDataSource& data_source, int32_t fid, const std::string& table_name);
// True when CheckCostType is True and one of the bill's entry items has a standard
// cost (T_ICITEM.FSTandardCost) above 0.
bool CheckCostTypeSpc(const cDataSource& data_source, int32_t fid, const std::string& table_name);
// True when the bill's FYear/FPeriod lie before the current period of the profile
// category "OPCOST" (when `category`, upper-cased, is "OPCOST") or "StdCost" (any
// other text). A missing or non-numeric profile entry counts as 0. False when there
// is no such bill. No error path of its own: errors reach the caller unchanged.
bool IsBillPeriodBeforeCurrent(const cDataSource& data_source, int32_t fid,
                               const std::string& table_name, const std::string& category);
// As IsBillPeriodBeforeCurrent with the bill's FYearPeriod text ("YYYY.PP") and the
// "StdCost" period. Raises 9 when the text has no ".", 13 when a part is not a number.
bool IsBillYearPeriodBeforeCurrent(const cDataSource& data_source, int32_t fid,
                                   const std::string& table_name);

// ---- Numbers for new records and the server date ----------------------------------

// Reserves `count` identifiers of `table_name` from the counter table ICMaxNum and
// returns the first of them; the caller owns first .. first + count - 1. The
// increment and the read run in one database transaction (the caller's, when one is
// active), so two callers never get the same numbers. A table without a counter row
// gives 1 and changes nothing. Returns 0, and changes nothing, on any failure: an
// unreachable database, a table name that is not a plain identifier, a negative
// count, a block (or its first number) past the Long range; the update itself refuses
// such a block, so nothing of a refused call stays in a caller's transaction. Never
// raises.
int32_t ReserveMaxNum(const std::string& connection_string, const std::string& table_name,
                      int32_t count);

// New bill numbers from the bill-code-rule component ("R7MBillCodeRule.clsBillCodeRule").
// The request carries "FDate" (today), "FBillType", "BillNumber" (= `count`),
// "AutoUpdateCurNo" (True) and "MoreBillID" (= `more_bill_ids`); when `request` is
// given, a copy of it with these five entries set is sent, so its other entries go
// too. `component_flag` is passed to the component by reference and receives what it
// writes back. With `more_bill_ids` False the result is the number the component
// returns; with True it is every number of the component's result dictionary, each
// followed by a tab. Never raises: on failure it returns the text built so far
// (empty when the component could not be created or called).
std::string GetBillNumber(const std::string& connect_text, int32_t bill_type, bool more_bill_ids,
                          int32_t count, bool* component_flag,
                          const std::shared_ptr<rt::lumo::Dictionary>& request = nullptr);

// The database server's current date as "YYYY-MM-DD", read on `connection`; empty
// text when the connection is closed or the query fails. Never raises.
std::string GetServerDate(const std::shared_ptr<rt::data::Connection>& connection);

// ---- Value routines ----------------------------------------------------------------

// The year-period text: the year, "." and the period with at least two digits
// (2011, 3 -> "2011.03").
std::string FormatYearPeriod(int32_t year, int32_t period);
// The numeric `value` rounded to `decimals` places, halves away from zero, as a
// Decimal Variant. Raises 5 for negative decimals and the conversion errors (13, 94)
// of a value that is not a number.
rt::Variant RoundDecimal(const rt::Variant& value, int32_t decimals);
// The smallest multiple of one unit of the last decimal place that is not less than
// `value`, as a Decimal Variant (2.341 -> 2.35 with 2 decimals). Raises as
// RoundDecimal.
rt::Variant RoundUpDecimal(const rt::Variant& value, int32_t decimals);
// True when an element of `array` equals `value` by the automation rules: numbers by
// value, texts exactly, a number never equals a text, Null equals nothing.
bool IsInArray(const rt::Variant& value, const rt::VariantArray& array);

}  // namespace r7m::pub_function
