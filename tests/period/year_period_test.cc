#include "src/period/year_period.h"

#include <gtest/gtest.h>

namespace r7m {
namespace {

struct PeriodCase {
  int32_t year;
  int32_t period;
  const char* year_period;
  const char* number;
};

// The texts order like the periods they name, and the number is what the balance
// rows' FYear+0.0001*FPeriod is compared with.
const PeriodCase kCases[] = {
    {2011, 1, "2011.01", "2011.0001"},  {2011, 3, "2011.03", "2011.0003"},
    {2011, 9, "2011.09", "2011.0009"},  {2011, 10, "2011.10", "2011.001"},
    {2011, 12, "2011.12", "2011.0012"}, {2012, 1, "2012.01", "2012.0001"},
    {2011, 0, "2011.00", "2011"},       {2011, 13, "2011.13", "2011.0013"},
};

TEST(YearPeriodTest, TextAndNumberOfPeriods) {
  for (const PeriodCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.period));
    EXPECT_EQ(YearPeriodText(c.year, c.period), c.year_period);
    EXPECT_EQ(PeriodNumberText(c.year, c.period), c.number);
  }
}

TEST(YearPeriodTest, TextsCompareInPeriodOrder) {
  for (int32_t p = 1; p < 12; ++p) {
    EXPECT_LT(YearPeriodText(2011, p), YearPeriodText(2011, p + 1)) << p;
  }
  EXPECT_LT(YearPeriodText(2011, 12), YearPeriodText(2012, 1));
}

}  // namespace
}  // namespace r7m
