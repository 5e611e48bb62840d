// The one stored form of a date: the text a literal, a bound value or a fetched cell
// becomes, and its parts and serial. A whole second keeps 'YYYY-MM-DD HH:MM:SS'; a
// date with milliseconds carries them as '.fff', rounded as PostgreSQL's timestamp(3)
// rounds a longer fraction.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/com/variant.h"
#include "runtime/tsql/values.h"

namespace rt::tsql {
namespace {

TEST(DateTextTest, CanonicalTextKeepsMillisecondsAndWholeSecondsAsBefore) {
  const struct {
    const char* given;
    std::optional<std::string> canonical;
  } cases[] = {
      {"2011-09-30", "2011-09-30 00:00:00"},
      {"20110930", "2011-09-30 00:00:00"},
      {"2011-09-30 17:05:09", "2011-09-30 17:05:09"},
      {"2011-09-30 17:05", "2011-09-30 17:05:00"},
      {"2011-09-30 17:05:09.000", "2011-09-30 17:05:09"},
      {"2011-09-30 17:05:09.123", "2011-09-30 17:05:09.123"},
      {"2011-09-30T17:05:09.5", "2011-09-30 17:05:09.500"},
      {"2011/09/30 17:05:09.12", "2011-09-30 17:05:09.120"},
      {"2011-09-30 17:05:09.003", "2011-09-30 17:05:09.003"},
      // Beyond the millisecond: the nearest one, carried into the seconds and the days.
      {"2011-09-30 17:05:09.1234567", "2011-09-30 17:05:09.123"},
      {"2011-09-30 17:05:09.1235", "2011-09-30 17:05:09.124"},
      {"2011-09-30 17:05:09.0004", "2011-09-30 17:05:09"},
      {"2011-09-30 17:05:59.9996", "2011-09-30 17:06:00"},
      {"2012-02-28 23:59:59.9999999", "2012-02-29 00:00:00"},
      {"2011-12-31 23:59:59.9995", "2012-01-01 00:00:00"},
      {"9999-12-31 23:59:59.9999", std::nullopt},
      {"2011-09-30 17:05:09.", std::nullopt},
      {"2011-09-30 17:05:09.12345678", std::nullopt},
      {"2011-09-30 17:05:60", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalDate(c.given), c.canonical) << c.given;
  }
}

TEST(DateTextTest, PartsAndSerialsCarryTheMilliseconds) {
  const struct {
    const char* text;
    int millisecond;
  } cases[] = {
      {"2011-09-30 17:05:09.123", 123},
      {"2011-09-30 00:00:00.997", 997},
      {"1899-12-30 00:00:00.001", 1},
      {"2011-09-30 17:05:09", 0},
  };
  for (const auto& c : cases) {
    auto parts = ParseDateText(c.text);
    ASSERT_TRUE(parts) << c.text;
    EXPECT_EQ(parts->millisecond, c.millisecond) << c.text;
    // Through a serial (the automation Date) and back without a millisecond lost.
    const double serial = DateSerialOf(*parts);
    EXPECT_EQ(CanonicalDateText(DatePartsOf(serial)), *CanonicalDate(c.text)) << c.text;
    EXPECT_EQ(ParseDate(c.text), serial) << c.text;
    DateParts split;
    SplitDate(serial, &split.year, &split.month, &split.day, &split.hour, &split.minute,
              &split.second, &split.millisecond);
    EXPECT_EQ(CanonicalDateText(split), *CanonicalDate(c.text)) << c.text;
  }
  // A serial before 1899-12-30 counts its time forward from its day, as the automation
  // Date does: -1.25 is 06:00 of 1899-12-29.
  DateParts early;
  SplitDate(DateSerial(1899, 12, 29, 6, 0, 0, 250), &early.year, &early.month, &early.day,
            &early.hour, &early.minute, &early.second, &early.millisecond);
  EXPECT_EQ(CanonicalDateText(early), "1899-12-29 06:00:00.250");
  // Shown to the second, as the automation runtime shows a date.
  EXPECT_EQ(DateToText(DateSerial(2011, 9, 30, 17, 5, 9, 123)), "2011-09-30 17:05:09");
}

}  // namespace
}  // namespace rt::tsql
