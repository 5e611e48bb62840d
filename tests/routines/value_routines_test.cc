// Value routines of PubFunction: year-period text, rounding, membership.
#include <gtest/gtest.h>

#include "runtime/com/error.h"
#include "src/routines/pub_function.h"

namespace r7m::pub_function {
namespace {

// The period is zero-padded to two digits but never cut: 100 keeps all three digits, and -3 prints
// as "-03", with the sign ahead of two padded digits.
TEST(FormatYearPeriodTest, PadsThePeriodToTwoDigits) {
  struct Case {
    int32_t year, period;
    const char* expected;
  } cases[] = {{2011, 3, "2011.03"},
               {2011, 12, "2011.12"},
               {2011, 0, "2011.00"},
               {2011, 100, "2011.100"},
               {2011, -3, "2011.-03"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatYearPeriod(c.year, c.period), c.expected) << c.year << "/" << c.period;
  }
}

// Pairs one input with the expected text of both routines, so each row checks RoundDecimal and
// RoundUpDecimal against the same value and decimal count.
struct RoundCase {
  rt::Variant value;
  int32_t decimals;
  const char* down;  // RoundDecimal
  const char* up;    // RoundUpDecimal
};

// The rows pin down two rules: RoundDecimal takes halves away from zero (-2.375 to -2.38), while
// RoundUpDecimal goes to the next unit toward positive infinity (-2.349 to -2.34, and 7.2 to 8 at
// 0 decimals).
TEST(RoundDecimalTest, RoundsHalvesAwayAndUpToTheNextUnit) {
  const RoundCase cases[] = {
      {2.375, 2, "2.38", "2.38"},
      {-2.375, 2, "-2.38", "-2.37"},
      {1234.5, 0, "1235", "1235"},
      {2.341, 2, "2.34", "2.35"},
      {2.34, 2, "2.34", "2.34"},
      {-2.349, 2, "-2.35", "-2.34"},
      {7.2, 0, "7", "8"},
      {1.005, 2, "1.01", "1.01"},  // the written value, not its binary neighbour
      {rt::Variant("0.125"), 2, "0.13", "0.13"},
      {rt::Variant(int32_t{5}), 3, "5", "5"},
      {rt::Variant::Currency(123456), 1, "12.3", "12.4"},  // 12.3456
      // Below the decimal type's 28 places: 0, and rounding up still sees the remainder.
      {1e-50, 2, "0", "0.01"},
      {-1e-50, 2, "0", "0"},
      {1e-300, 0, "0", "1"},
      {1e-41, 28, "0", "0.0000000000000000000000000001"},
  };
  // Whatever the input type (double, text, Long or Currency), both results must come back as
  // Decimal.
  for (const auto& c : cases) {
    rt::Variant down = RoundDecimal(c.value, c.decimals);
    rt::Variant up = RoundUpDecimal(c.value, c.decimals);
    EXPECT_EQ(down.Type(), rt::VarType::kDecimal);
    EXPECT_EQ(down.ToString(), c.down) << c.value.ToString() << " with " << c.decimals;
    EXPECT_EQ(up.Type(), rt::VarType::kDecimal);
    EXPECT_EQ(up.ToString(), c.up) << c.value.ToString() << " with " << c.decimals;
  }
}

// Each routine must raise kErrInvalidProcCall for negative decimals and kErrTypeMismatch for text
// that is not a number; ADD_FAILURE is reached only if no error was raised.
TEST(RoundDecimalTest, RefusesNegativeDecimalsAndNonNumbers) {
  for (auto fn : {&RoundDecimal, &RoundUpDecimal}) {
    try {
      fn(rt::Variant(2.5), -1);
      ADD_FAILURE() << "negative decimals accepted";
    } catch (const rt::ComError& e) {
      EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    }
    try {
      fn(rt::Variant("abc"), 2);
      ADD_FAILURE() << "text accepted";
    } catch (const rt::ComError& e) {
      EXPECT_EQ(e.Number(), rt::kErrTypeMismatch);
    }
  }
}

TEST(IsInArrayTest, ComparesAsVariants) {
  const rt::VariantArray array = {rt::Variant(int32_t{1}), rt::Variant("Abc"), rt::Variant(2.5),
                                  rt::Variant::Null()};
  struct Case {
    rt::Variant value;
    bool expected;
  } cases[] = {
      {rt::Variant(int32_t{1}), true},  {rt::Variant(1.0), true},
      {rt::Variant(2.5), true},         {rt::Variant("Abc"), true},
      {rt::Variant("abc"), false},      {rt::Variant("1"), false},  // a number never equals a text
      {rt::Variant(int32_t{3}), false}, {rt::Variant::Null(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInArray(c.value, array), c.expected) << c.value.ToString();
  }
  // An empty array gives false rather than raising.
  EXPECT_FALSE(IsInArray(rt::Variant(int32_t{1}), {}));
}

}  // namespace
}  // namespace r7m::pub_function
