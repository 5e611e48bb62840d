// Conversions and comparisons of the Variant, as the business code relies on them.
#include "runtime/com/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "runtime/com/error.h"

namespace rt {
namespace {

// The error number a conversion raises, or 0.
int RaisedBy(const std::function<void()>& fn) {
  // Catches only ComError; other exceptions pass through and fail the test.
  try {
    fn();
  } catch (const ComError& e) {
    return e.Number();
  }
  return 0;
}

// expected is checked only for rows whose error is 0.
struct LongCase {
  const char* label;
  Variant value;
  int32_t expected;  // when error == 0
  int error;
};

// Doubles, text, Decimal and Currency all round halves to even (2.5 to 2, 3.5 to 4); True is -1
// and Empty is 0. Non-numeric, empty and hex text raise type mismatch, Null raises invalid use of
// null, and 2147483647.5 rounds to 2^31, which overflows.
TEST(VariantConversionTest, ToLongRoundsHalvesToEvenAndRaisesOnBadInput) {
  const LongCase cases[] = {
      {"2.5 -> 2", Variant(2.5), 2, 0},
      {"3.5 -> 4", Variant(3.5), 4, 0},
      {"-2.5 -> -2", Variant(-2.5), -2, 0},
      {"2.500001 -> 3", Variant(2.500001), 3, 0},
      {"text 12", Variant("12"), 12, 0},
      {"text with spaces", Variant(" 12 "), 12, 0},
      {"text 2.5 -> 2", Variant("2.5"), 2, 0},
      {"text 0.5 -> 0", Variant("0.5"), 0, 0},
      {"text 1e3", Variant("1e3"), 1000, 0},
      {"text leading zero period", Variant("03"), 3, 0},
      {"Decimal 2.5 -> 2", Variant(*Decimal::Parse("2.5")), 2, 0},
      {"Currency 3.5 -> 4", Variant::Currency(35000), 4, 0},
      {"Boolean True -> -1", Variant(true), -1, 0},
      {"Empty -> 0", Variant(), 0, 0},
      {"Date keeps its day", Variant::Date(40000.25), 40000, 0},
      {"text abc", Variant("abc"), 0, kErrTypeMismatch},
      {"empty text", Variant(""), 0, kErrTypeMismatch},
      {"hex text is not a number", Variant("0x10"), 0, kErrTypeMismatch},
      {"Null", Variant::Null(), 0, kErrInvalidUseOfNull},
      {"beyond 32 bits", Variant(2147483647.5), 0, kErrOverflow},
      {"text beyond 32 bits", Variant("3000000000"), 0, kErrOverflow},
  };
  for (const LongCase& c : cases) {
    int32_t got = 0;
    // got is written only if ToLong returns without raising.
    int error = RaisedBy([&] { got = c.value.ToLong(); });
    EXPECT_EQ(error, c.error) << c.label;
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

struct TextCase {
  const char* label;
  Variant value;
  const char* expected;
};

// Doubles print with 15 significant digits, so 0.1 + 0.2 shows 0.3 and 123456789012345.67 becomes
// ...346. Large and small magnitudes use "1E+20" and "1E-05", -0.0 prints 0, Currency(12345) shows
// 1.2345, and a Date shows its time only when it has one.
TEST(VariantConversionTest, TextOfValues) {
  const TextCase cases[] = {
      {"sum that binary floats miss", Variant(0.1 + 0.2), "0.3"},
      {"a third, 15 digits", Variant(1.0 / 3.0), "0.333333333333333"},
      {"16 digits rounded to 15", Variant(123456789012345.67), "123456789012346"},
      {"large uses exponent", Variant(1e20), "1E+20"},
      {"small uses exponent", Variant(1e-5), "1E-05"},
      {"whole double", Variant(100.0), "100"},
      {"negative zero", Variant(-0.0), "0"},
      {"negative", Variant(-1.5), "-1.5"},
      {"Long", Variant(int32_t{-42}), "-42"},
      {"Boolean", Variant(true), "True"},
      {"Decimal keeps its digits", Variant(*Decimal::Parse("1234567890.123456789")),
       "1234567890.123456789"},
      {"Currency", Variant::Currency(12345), "1.2345"},
      {"Date", Variant::Date(DateSerial(2011, 3, 31)), "2011-03-31"},
      {"Date with time", Variant::Date(DateSerial(2011, 3, 31, 13, 5, 9)), "2011-03-31 13:05:09"},
      {"Empty", Variant(), ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.value.ToString(), c.expected) << c.label;
  // Null raises rather than giving empty text.
  EXPECT_EQ(RaisedBy([] { (void)Variant::Null().ToString(); }), kErrInvalidUseOfNull);
}

TEST(VariantConversionTest, BooleansNumbersAndDates) {
  // "True" and " false " convert regardless of letter case and surrounding spaces, and numeric
  // text converts by value; "yes" raises.
  EXPECT_TRUE(Variant("True").ToBool());
  EXPECT_FALSE(Variant(" false ").ToBool());
  EXPECT_TRUE(Variant("-1").ToBool());
  EXPECT_FALSE(Variant(int32_t{0}).ToBool());
  EXPECT_EQ(RaisedBy([] { (void)Variant("yes").ToBool(); }), kErrTypeMismatch);
  EXPECT_DOUBLE_EQ(Variant(true).ToDouble(), -1);
  EXPECT_DOUBLE_EQ(Variant("2.25").ToDouble(), 2.25);
  // FromInt64 keeps a Long while the value fits in 32 bits and switches to Double beyond that.
  EXPECT_EQ(Variant::FromInt64(2147483647).Type(), VarType::kLong);
  EXPECT_EQ(Variant::FromInt64(2147483648LL).Type(), VarType::kDouble);
  // Serial 0 is 1899-12-30, so 2000-01-01 is 36526.
  EXPECT_EQ(DateSerial(1899, 12, 30), 0);
  EXPECT_EQ(DateSerial(2000, 1, 1), 36526);
  EXPECT_EQ(Variant("2011-02-28").ToDateSerial(), DateSerial(2011, 2, 28));
  // 2011 is not a leap year, so ParseDate returns an empty optional.
  EXPECT_FALSE(ParseDate("2011-02-29").has_value());
  EXPECT_EQ(RaisedBy([] { (void)Variant("someday").ToDateSerial(); }), kErrTypeMismatch);
}

TEST(VariantConversionTest, DecimalStaysExact) {
  // Decimal addition is exact: 0.10 + 0.20 equals 0.3 and prints "0.3".
  Decimal cents = Variant("0.10").ToDecimal() + Variant("0.20").ToDecimal();
  EXPECT_TRUE(Equals(Variant(cents), Variant(*Decimal::Parse("0.3"))));
  EXPECT_EQ(Variant(cents).ToString(), "0.3");
  // Long digit strings keep every digit on the way to a whole number.
  EXPECT_EQ(Variant("9007199254740993").ToInt64(), 9007199254740993LL);
  // The currency scale is 10000, so 2.675 becomes 26750.
  EXPECT_EQ(Variant(*Decimal::Parse("2.675")).ToCurrencyScaled(), 26750);
}

struct CompareCase {
  const char* label;
  Variant a;
  Variant b;
  // nullopt means the comparison has no result, as with Null on either side; Equals then gives
  // false.
  std::optional<int> expected;
};

// Numbers compare by value across types, and a number sorts before any text and never equals it.
// Texts compare binary, so "a" sorts after "A". Empty acts as "" or 0, matching the type on the
// other side.
TEST(VariantCompareTest, NumbersTextsEmptyAndNull) {
  const CompareCase cases[] = {
      {"Long equals Double", Variant(int32_t{1}), Variant(1.0), 0},
      {"Long below Double", Variant(int32_t{1}), Variant(1.5), -1},
      {"Decimal against Double", Variant(*Decimal::Parse("0.5")), Variant(0.5), 0},
      {"Boolean True is -1", Variant(true), Variant(int32_t{-1}), 0},
      {"number never equals its text", Variant(int32_t{1}), Variant("1"), -1},
      {"text after number", Variant("1"), Variant(int32_t{1}), 1},
      {"texts compare binary", Variant("a"), Variant("A"), 1},
      {"equal texts", Variant("GY"), Variant("GY"), 0},
      {"Empty equals empty text", Variant(), Variant(""), 0},
      {"Empty equals zero", Variant(), Variant(int32_t{0}), 0},
      {"Empty below text", Variant(), Variant("x"), -1},
      {"Null on the left", Variant::Null(), Variant(int32_t{1}), std::nullopt},
      {"Null on both sides", Variant::Null(), Variant::Null(), std::nullopt},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.label;
    // Equals must agree with Compare returning 0, including false when Compare has no result.
    EXPECT_EQ(Equals(c.a, c.b), c.expected == 0) << c.label;
  }
  // An object reference cannot be compared and raises type mismatch.
  EXPECT_EQ(RaisedBy([] { (void)Compare(Variant(ObjectPtr()), Variant(int32_t{1})); }),
            kErrTypeMismatch);
}

// Conversion to Integer rounds 2.5 to 2, "1.25" becomes Currency 12500, 300 overflows a Byte, and
// Null raises invalid use of null.
TEST(VariantChangeTypeTest, ConvertsOrRaises) {
  EXPECT_EQ(Variant("12").ChangeType(VarType::kLong).Type(), VarType::kLong);
  EXPECT_EQ(Variant(2.5).ChangeType(VarType::kInteger).ToLong(), 2);
  EXPECT_EQ(Variant("1.25").ChangeType(VarType::kCurrency).ToCurrencyScaled(), 12500);
  EXPECT_EQ(RaisedBy([] { (void)Variant("abc").ChangeType(VarType::kDouble); }), kErrTypeMismatch);
  EXPECT_EQ(RaisedBy([] { (void)Variant(int32_t{300}).ChangeType(VarType::kByte); }), kErrOverflow);
  EXPECT_EQ(RaisedBy([] { (void)Variant::Null().ChangeType(VarType::kLong); }),
            kErrInvalidUseOfNull);
}

}  // namespace
}  // namespace rt
