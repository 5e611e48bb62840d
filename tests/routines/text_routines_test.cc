// Text, number and date routines of Globals.
#include <gtest/gtest.h>

#include "runtime/com/error.h"
#include "src/routines/globals.h"

namespace r7m::globals {
namespace {

// Runs fn and gives the number of a raised ComError, or 0 when nothing is raised; other exceptions
// pass through.
int32_t ErrorNumberOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rt::ComError& e) {
    return e.Number();
  }
  return 0;
}

// "2011.05" gives 2011 and 5; empty text leaves both values as they were.
TEST(SplitYearPeriodTest, SetsYearAndPeriod) {
  int32_t year = -1, period = -1;
  SplitYearPeriod("2011.05", &year, &period);
  EXPECT_EQ(year, 2011);
  EXPECT_EQ(period, 5);
  SplitYearPeriod("2012.7.99", &year, &period);  // a third part is ignored
  EXPECT_EQ(year, 2012);
  EXPECT_EQ(period, 7);
  SplitYearPeriod("", &year, &period);
  EXPECT_EQ(year, 2012);
  EXPECT_EQ(period, 7);
}

// Without a period the year is written and then a subscript error is raised; a part that is not a
// number raises type mismatch.
TEST(SplitYearPeriodTest, FailsWithoutAPeriodOrOnText) {
  int32_t year = 0, period = 0;
  EXPECT_EQ(ErrorNumberOf([&] { SplitYearPeriod("2011", &year, &period); }), rt::kErrSubscript);
  EXPECT_EQ(year, 2011);  // written before the missing period was read
  EXPECT_EQ(period, 0);
  EXPECT_EQ(ErrorNumberOf([&] { SplitYearPeriod("2011.x", &year, &period); }),
            rt::kErrTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([&] { SplitYearPeriod("y.05", &year, &period); }), rt::kErrTypeMismatch);
}

// The tail after the last dot is returned and the head before it written out; with no dot the
// whole text is the tail and the head is emptied, overwriting "stale".
TEST(SplitAtLastDotTest, SplitsAtTheLastDot) {
  struct Case {
    const char* text;
    const char* tail;
    const char* head;
  } cases[] = {{"a.b.c", "c", "a.b"},
               {"abc", "abc", ""},
               {"abc.", "", "abc"},
               {".x", "x", ""},
               {"", "", ""}};
  for (const auto& c : cases) {
    std::string head = "stale";
    EXPECT_EQ(SplitAtLastDot(c.text, &head), c.tail) << c.text;
    EXPECT_EQ(head, c.head) << c.text;
  }
}

// Items are trimmed and empty inner items kept; a delimiter of several characters is found whole
// but only its first character is stepped past.
TEST(SplitToCollectionTest, SplitsTrimsAndKeepsEmptyItems) {
  using Items = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* delimiter;
    Items expected;
  } cases[] = {
      {" a , b ,c ", ",", {"a", "b", "c"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b"}},  // an empty rest is not added
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"a;;b;;c", ";;", {"a", ";b", ";c"}},      // the rest of the delimiter starts the next item
      {"甲，乙，丙", "，", {"甲", "乙", "丙"}},  // a delimiter of several bytes is one character
      {"甲，，乙", "，，", {"甲", "，乙"}},
      {"a€b€", "€", {"a", "b"}},
      {"x<>y", "<>", {"x", ">y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitToCollection(c.text, rt::Variant(c.delimiter)), c.expected) << c.text;
  }
  // A numeric delimiter is used as its text "2", so "1 2 3" splits into "1" and "3" after
  // trimming.
  EXPECT_EQ(SplitToCollection("1 2 3", rt::Variant(int32_t{2})), (Items{"1", "3"}));
}

TEST(DoubleQuotesTest, DoublesEverySingleQuote) {
  EXPECT_EQ(DoubleQuotes("O'Brien's"), "O''Brien''s");
  EXPECT_EQ(DoubleQuotes("''"), "''''");
  EXPECT_EQ(DoubleQuotes("plain"), "plain");
}

// Keys match without case anywhere in the text, even as the end of a longer key; a value runs to
// the next ";", and a missing key or empty value gives empty text.
TEST(GetConnectPartTest, FindsKeysAnywhereWithoutCase) {
  const char* text = "Provider=SQLOLEDB;Data Source=srv01;Initial Catalog=AIS;User ID=sa";
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {
      {"Provider", "SQLOLEDB"}, {"data source", "srv01"},
      {"Source", "srv01"},  // found where it ends the longer key
      {"User ID", "sa"},    // the last pair gets its closing ";"
      {"Password", ""},         {"Catalog", "AIS"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetConnectPart(text, c.key), c.expected) << c.key;
  EXPECT_EQ(GetConnectPart("", "A"), "");
  EXPECT_EQ(GetConnectPart("A=1;", "a"), "1");
  EXPECT_EQ(GetConnectPart("A=;B=2", "A"), "");
}

// Upper-case ASCII letters and digits are accepted and an underscore only when allowed; "0" alone
// is refused while "00" and empty text pass; a maximum length of 0 or below sets no limit.
TEST(IsValidCodeTest, AcceptsUpperCaseDigitsAndOptionalUnderscore) {
  struct Case {
    const char* code;
    int32_t max_length;
    bool underscore_ok;
    bool expected;
  } cases[] = {
      {"0", 0, true, false},       {"00", 0, true, true},       {"", 0, false, true},
      {"AB_12", 0, true, true},    {"AB_12", 0, false, false},  {"ab", 0, true, false},
      {"A-B", 0, true, false},     {"AÉ", 0, true, false},      {"编码", 0, true, false},
      {"ABCDE", 5, false, true},   {"ABCDEF", 5, false, false}, {"ABCDEF", 0, false, true},
      {"ABCDEF", -1, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidCode(c.code, c.max_length, c.underscore_ok), c.expected)
        << c.code << " " << c.max_length << " " << c.underscore_ok;
  }
}

// The cases carry four implied decimals: 25000 is 2.5, which rounds to even 2, giving 20000; 12351
// to two digits is 1.2351 to 1.24, giving 12400; 50 is 0.005, which rounds to 0, and 150 to 0.02.
TEST(RoundCurrencyTest, RoundsHalvesToEven) {
  struct Case {
    int64_t scaled;
    int32_t digits;
    int64_t expected;
  } cases[] = {
      {25000, 0, 20000}, {35000, 0, 40000}, {-25000, 0, -20000}, {12345, 3, 12340},
      {12355, 3, 12360}, {12351, 2, 12400}, {12345, 4, 12345},   {12345, 9, 12345},
      {26, 2, 0},        {50, 2, 0},        {150, 2, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundCurrency(rt::CurrencyValue{c.scaled}, c.digits).scaled, c.expected)
        << c.scaled << " to " << c.digits;
  }
  // A negative digit count raises invalid procedure call.
  EXPECT_EQ(ErrorNumberOf([] { RoundCurrency(rt::CurrencyValue{1}, -1); }),
            rt::kErrInvalidProcCall);
}

// True when the value has more than fifteen significant digits; 0.1 + 0.2 is not exactly 0.3 as a
// double, so it counts.
TEST(LosesPrecisionAsTextTest, TellsValuesBeyondFifteenDigits) {
  EXPECT_FALSE(LosesPrecisionAsText(0.1));
  EXPECT_FALSE(LosesPrecisionAsText(123456789012345.0));
  EXPECT_FALSE(LosesPrecisionAsText(-2.5e-10));
  EXPECT_TRUE(LosesPrecisionAsText(0.1 + 0.2));
  EXPECT_TRUE(LosesPrecisionAsText(1234567890123456789.0));
  EXPECT_TRUE(LosesPrecisionAsText(1.0 / 3.0));
}

// Capacity stays as it is when it already covers the need, and otherwise grows to at least the
// need, by the step the cases fix.
TEST(GrowCapacityTest, GrowsByAClampedStep) {
  struct Case {
    int32_t needed, capacity, expected;
  } cases[] = {
      {10, 0, 10}, {101, 100, 112},       {5, 10, 10},           {10, 10, 10},
      {3, 1, 5},   {16000, 15000, 16024}, {20000, 19990, 21014},
  };
  for (const auto& c : cases) {
    int32_t capacity = c.capacity;
    GrowCapacity(c.needed, &capacity);
    EXPECT_EQ(capacity, c.expected) << c.needed << " from " << c.capacity;
  }
}

// The table holds four digits per period, month then day; periods past the count per year move
// into later years, so period 26 with 12 per year is period 2 of 2013.
TEST(PeriodTableDateTest, ReadsMonthAndDayOfThePeriod) {
  const char* table = "013102280331043005310630073108310930103111301231";
  struct Case {
    int32_t period;
    double expected;
  } cases[] = {
      {1, rt::DateSerial(2011, 1, 31)},   {2, rt::DateSerial(2011, 2, 28)},
      {12, rt::DateSerial(2011, 12, 31)}, {13, rt::DateSerial(2012, 1, 31)},
      {26, rt::DateSerial(2013, 2, 28)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodTableDate(2011, table, 12, c.period), c.expected) << c.period;
  }
  // A day the month lacks rolls over, as the calendar routine does.
  EXPECT_EQ(PeriodTableDate(2011, "0230", 1, 1), rt::DateSerial(2011, 3, 2));
}

// A table too short for the period, a truncated entry or non-digits raise type mismatch; period 0
// raises invalid procedure call.
TEST(PeriodTableDateTest, FailsOnShortOrBadTables) {
  EXPECT_EQ(ErrorNumberOf([] { PeriodTableDate(2011, "01310228", 12, 3); }), rt::kErrTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { PeriodTableDate(2011, "013", 12, 1); }), rt::kErrTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { PeriodTableDate(2011, "AB31", 12, 1); }), rt::kErrTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { PeriodTableDate(2011, "0131", 12, 0); }), rt::kErrInvalidProcCall);
  EXPECT_EQ(ErrorNumberOf([] { PeriodTableDate(2011, "0131", 0, 1); }), 11);
}

// Forward, only completed years count; backward, started years count, so 1 May 2010 back to 30
// April 2008 gives -3.
TEST(YearsBetweenTest, CountsWholeYearsForwardAndStartedYearsBack) {
  struct Case {
    double from, to;
    int32_t expected;
  } cases[] = {
      {rt::DateSerial(2009, 5, 1), rt::DateSerial(2010, 4, 30), 0},
      {rt::DateSerial(2009, 5, 1), rt::DateSerial(2010, 5, 1), 1},
      {rt::DateSerial(2009, 5, 1), rt::DateSerial(2012, 5, 2), 3},
      {rt::DateSerial(2010, 5, 1), rt::DateSerial(2010, 4, 30), -1},
      {rt::DateSerial(2010, 5, 1), rt::DateSerial(2008, 5, 1), -2},
      {rt::DateSerial(2010, 5, 1), rt::DateSerial(2008, 4, 30), -3},
      {rt::DateSerial(2010, 5, 1), rt::DateSerial(2010, 5, 1), 0},
      // 29 February steps to 1 March in other years.
      {rt::DateSerial(2008, 2, 29), rt::DateSerial(2009, 2, 28), 0},
      {rt::DateSerial(2008, 2, 29), rt::DateSerial(2009, 3, 1), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(YearsBetween(c.from, c.to), c.expected)
        << rt::DateToText(c.from) << " to " << rt::DateToText(c.to);
  }
}

}  // namespace
}  // namespace r7m::globals
