// Value routines of PubFunction: work on values alone, no database.

#include <cmath>

#include "runtime/com/decimal.h"
#include "runtime/com/error.h"
#include "src/routines/pub_function.h"

namespace r7m::pub_function {
namespace {

// The value as a decimal number. A value too small for the decimal type (below its
// 28th place, 1e-50 say) is 0 there, as formatting it would give; `tiny_sign` then
// says on which side of 0 it lay (1 or -1, otherwise 0), so that rounding up still
// sees what was cut off. Any other failure of the conversion is raised.
rt::Decimal DecimalOf(const rt::Variant& value, int* tiny_sign) {
  *tiny_sign = 0;
  try {
    return value.ToDecimal();
  } catch (const rt::ComError& e) {
    if (e.Number() != rt::kErrOverflow) throw;
    const double x = value.ToDouble();
    if (x == 0 || std::fabs(x) >= 1e-28) throw;
    *tiny_sign = x > 0 ? 1 : -1;
    return rt::Decimal::FromInt(0);
  }
}

}  // namespace

std::string FormatYearPeriod(int32_t year, int32_t period) {
  // The "00" pattern pads the digits and puts a sign before them: -3 -> "-03".
  int64_t magnitude = period < 0 ? -static_cast<int64_t>(period) : period;
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(0, "0");
  return std::to_string(year) + "." + (period < 0 ? "-" : "") + digits;
}

rt::Variant RoundDecimal(const rt::Variant& value, int32_t decimals) {
  if (decimals < 0) {
    throw rt::ComError(rt::kErrInvalidProcCall, "", "Invalid procedure call or argument");
  }
  // The value goes through its decimal text (a Double gives its 15 significant
  // digits), so 2.375 rounds as the written 2.375 and not as its binary neighbour.
  int tiny_sign = 0;
  rt::Decimal d = DecimalOf(value, &tiny_sign);
  if (decimals >= rt::Decimal::kMaxScale) return rt::Variant(d);
  return rt::Variant(d.Round(decimals));
}

rt::Variant RoundUpDecimal(const rt::Variant& value, int32_t decimals) {
  rt::Decimal rounded = RoundDecimal(value, decimals).ToDecimal();
  int tiny_sign = 0;
  const rt::Decimal exact = DecimalOf(value, &tiny_sign);
  if (rounded < exact || (rounded == exact && tiny_sign > 0)) {
    rt::Decimal unit = decimals <= 0 ? rt::Decimal::FromInt(1) : rt::Decimal(1, decimals);
    rounded = rounded + unit;
  }
  return rt::Variant(rounded);
}

bool IsInArray(const rt::Variant& value, const rt::VariantArray& array) {
  for (const rt::Variant& element : array) {
    if (rt::Equals(value, element)) return true;
  }
  return false;
}

}  // namespace r7m::pub_function
