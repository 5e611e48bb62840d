// The module PubFunction: business helper routines of the standard-cost module
// that belong to no one service class — checks on a single bill, numbers for new
// records, the server date and value routines. None of the library's public
// operations calls them.
//
// Errors: each routine states its error path. Thread safety: no state of their own.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/com/variant.h"

namespace r7m::pub_function {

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
