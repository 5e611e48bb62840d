#include "runtime/com/decimal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rt {
namespace {

// digits may be negative to round to tens, as in the row that turns 1234.5 into 1230.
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
  // Dereferences Parse's optional directly, so only valid literals may be passed to this helper.
  auto d = [](const char* s) { return *Decimal::Parse(s); };
  EXPECT_EQ((d("0.1") + d("0.2")).ToString(), "0.3");
  EXPECT_EQ((d("3") * d("1.005")).ToString(), "3.015");
  EXPECT_EQ((d("10.0") / d("4")).ToString(), "2.5");
  EXPECT_EQ((d("1") / d("3")).Round(10).ToString(), "0.3333333333");
  EXPECT_EQ((d("-7.25") - d("0.75")).ToString(), "-8");
  // Equality goes by value, not by scale: 1.50 equals 1.5.
  EXPECT_TRUE(d("1.50") == d("1.5"));
  EXPECT_TRUE(d("-1") < d("0.5"));
  // 3 * 1.005 as a double is not exactly 3.015, yet FromDouble yields 3.015; the loop below checks
  // that FromDouble matches the double's "%.15g" text.
  EXPECT_EQ(Decimal::FromDouble(3 * 1.005).ToString(), "3.015");
  EXPECT_FALSE(Decimal::Parse("abc").has_value());
  EXPECT_FALSE(Decimal::Parse("").has_value());
}

// Text and double conversions on both sides of the 64-bit and 53-bit shortcuts: the text
// is the plain decimal, the double the one that reading that text gives.
TEST(DecimalTest, ConvertsToTextAndDoubleExactly) {
  struct Case {
    __int128 mantissa;
    int scale;
    const char* text;
  };
  // 1234567890123456789 * 10^11 + 12345678901 is a 30-digit mantissa, beyond 64 bits, so the cases
  // below reach past the 64-bit shortcut.
  const __int128 big = static_cast<__int128>(1234567890123456789LL) * 100000000000LL + 12345678901LL;
  const Case cases[] = {
      {0, 0, "0"},
      {0, 10, "0"},
      {5, 3, "0.005"},
      {-123, 5, "-0.00123"},
      {45, 2, "0.45"},
      {12345, 2, "123.45"},
      {1234000000000, 10, "123.4"},
      {-1234567891, 4, "-123456.7891"},
      {1234561234567891LL, 10, "123456.1234567891"},
      {9007199254740992LL, 0, "9007199254740992"},      // 2^53
      {9007199254740993LL, 0, "9007199254740993"},      // past it: read as text
      {9007199254740993LL, 22, "0.0000009007199254740993"},
      {1, 23, "0.00000000000000000000001"},
      {big, 11, "1234567890123456789.12345678901"},
      {-big, 36, "-0.000000123456789012345678912345678901"},
  };
  for (const auto& c : cases) {
    // The value is mantissa times 10^-scale, so (12345, 2) is 123.45 and (0, 10) is 0.
    Decimal d(c.mantissa, c.scale);
    EXPECT_EQ(d.ToString(), c.text);
    EXPECT_EQ(d.ToDouble(), std::strtod(c.text, nullptr)) << c.text;
    // Normalizing must not change the value or its text; (1234000000000, 10) still prints "123.4".
    EXPECT_EQ(d.Normalized().ToString(), c.text);
  }
  // A double's "%.15g" text, whatever way it is written.
  const double doubles[] = {0.1 + 0.2, 123456.78901234567, -1e-7, 99814.2299999995, 1e20};
  for (double v : doubles) {
    char buf[64];
    // The reference text uses 15 significant digits, so both sides must agree on values such as
    // 0.1 + 0.2.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    EXPECT_EQ(Decimal::FromDouble(v).ToString(), Decimal::Parse(buf)->ToString()) << buf;
  }
}

}  // namespace
}  // namespace rt
