#include "src/period/year_period.h"

#include "runtime/com/variant.h"

namespace r7m {

std::string YearPeriodText(int32_t year, int32_t period) {
  std::string text = std::to_string(year);
  text += period < 10 ? ".0" : ".";
  text += std::to_string(period);
  return text;
}

std::string PeriodNumberText(int32_t year, int32_t period) {
  // The automation runtime's text of a Double: 15 significant digits at most, so
  // 2011 + 0.0003 (the double 2011.0002999999999) reads back as 2011.0003.
  return rt::DoubleToText(static_cast<double>(year) + 0.0001 * static_cast<double>(period));
}

}  // namespace r7m
