// "Almanac.clsAlmanac" called as GetPeriodRange calls it: all five arguments by reference.
#include "suite/components/suite_errors.h"
#include "suite_db_fixture.h"

namespace suite_test {
namespace {

// Ask fills the five by-reference arguments of GetPeriodStartEnd: dsn_, period, year and two dates
// preset to serial 0. It expects a true result and returns the vector, so args[3] and args[4]
// carry the start and end written back.
class AlmanacTest : public SuiteDbTest {
 protected:
  std::vector<rt::Variant> Ask(rt::Variant period, rt::Variant year) {
    std::vector<rt::Variant> args = {dsn_, period, year, rt::Variant::Date(0),
                                     rt::Variant::Date(0)};
    rt::ObjectPtr almanac = rt::CreateObject("Almanac.clsAlmanac");
    EXPECT_TRUE(CallByRef(almanac, "GetPeriodStartEnd", args).ToBool());
    return args;
  }
};

// The 2012 cases check February's leap day and December's 31st.
TEST_F(AlmanacTest, GivesFirstAndLastDayOfThePeriod) {
  struct Case {
    int32_t year, period;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {2011, 1, "2011-01-01", "2011-01-31"},
      {2012, 2, "2012-02-01", "2012-02-29"},
      {2012, 12, "2012-12-01", "2012-12-31"},
  };
  for (const auto& c : cases) {
    std::vector<rt::Variant> args = Ask(c.period, c.year);
    ASSERT_TRUE(args[3].IsDate());
    ASSERT_TRUE(args[4].IsDate());
    EXPECT_EQ(rt::DateToText(args[3].ToDateSerial()), c.first);
    EXPECT_EQ(rt::DateToText(args[4].ToDateSerial()), c.last);
  }
  // A calendar row written with a time of day still gives whole days.
  Exec(
      "INSERT INTO t_PeriodDate (FYear, FPeriod, FPeriodStart, FPeriodEnd) VALUES "
      "(2031, 1, '2031-01-01 08:30:00', '2031-01-31 23:59:59')");
  std::vector<rt::Variant> args = Ask("1", "2031");  // numbers written as text convert
  EXPECT_EQ(rt::DateToText(args[3].ToDateSerial()), "2031-01-01");
  EXPECT_EQ(rt::DateToText(args[4].ToDateSerial()), "2031-01-31");
}

// Period 13 and year 1999 lie outside the calendar and raise the suite's error, while "x" and Null
// fail conversion with a type mismatch. Each case presets both dates to 2000-05-05 and checks they
// are unchanged after the raise. One almanac object serves every case.
TEST_F(AlmanacTest, PeriodOutsideTheCalendarRaisesAndLeavesTheDates) {
  rt::ObjectPtr almanac = rt::CreateObject("Almanac.clsAlmanac");
  struct Case {
    rt::Variant period, year;
    int32_t number;
  };
  const Case cases[] = {
      {13, 2011, suite::kErrPeriodNotInCalendar},
      {1, 1999, suite::kErrPeriodNotInCalendar},
      {"x", 2011, rt::kErrTypeMismatch},
      {rt::Variant::Null(), 2011, rt::kErrTypeMismatch},
  };
  for (const auto& c : cases) {
    double before = rt::DateSerial(2000, 5, 5);
    std::vector<rt::Variant> args = {dsn_, c.period, c.year, rt::Variant::Date(before),
                                     rt::Variant::Date(before)};
    // RaisedBy runs the call and returns the error it raised, whose Number is compared.
    EXPECT_EQ(RaisedBy([&] { CallByRef(almanac, "GetPeriodStartEnd", args); }).Number(), c.number);
    EXPECT_EQ(args[3].ToDateSerial(), before);
    EXPECT_EQ(args[4].ToDateSerial(), before);
  }
}

}  // namespace
}  // namespace suite_test
