#include "runtime/com/decimal.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

struct RoundCase {
  const char* value;
  int digits;
  bool half_even;
  const char* expected;
};

TEST(DecimalTest, RoundsHalvesAwayFromZeroOrToEven) {
  const RoundCase cases[] = {
      {"2.675", 2, false, "2.68"}, {"3.015", 2, false, "3.02"}, {"-2.5", 0, false, "-3"},
      {"2.5", 0, true, "2"},       {"3.5", 0, true, "4"},       {"-2.5", 0, true, "-2"},
      {"1234.5", -1, false, "1230"}, {"1235", -1, false, "1240"}, {"0.125", 2, true, "0.12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal::Parse(c.value)->Round(c.digits, c.half_even).ToString(), c.expected)
        << c.value << " to " << c.digits;
  }
}

TEST(DecimalTest, ArithmeticIsExact) {
  auto d = [](const char* s) { return *Decimal::Parse(s); };
  EXPECT_EQ((d("0.1") + d("0.2")).ToString(), "0.3");
  EXPECT_EQ((d("3") * d("1.005")).ToString(), "3.015");
  EXPECT_EQ((d("10.0") / d("4")).ToString(), "2.5");
  EXPECT_EQ((d("1") / d("3")).Round(10).ToString(), "0.3333333333");
  EXPECT_EQ((d("-7.25") - d("0.75")).ToString(), "-8");
  EXPECT_TRUE(d("1.50") == d("1.5"));
  EXPECT_TRUE(d("-1") < d("0.5"));
  EXPECT_EQ(Decimal::FromDouble(3 * 1.005).ToString(), "3.015");
  EXPECT_FALSE(Decimal::Parse("abc").has_value());
  EXPECT_FALSE(Decimal::Parse("").has_value());
}

}  // namespace
}  // namespace rt
