/*
 * Checks the parameter checks used when building SQL. ParaSqlText must turn each accepted value
 * into one fixed text per ParaKind, and must refuse any other value with kErrBadParaValue, the
 * given source and the quoted key name. CheckedPara checks every key of its specs that is present
 * in the dictionary when it is constructed, and raises only when an absent key is read.
 * EqualsNumber is checked against the library's rules for comparing a value with a number.
 */
#include "src/stdcost/dct_para_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "runtime/com/error.h"
#include "runtime/com/variant.h"
#include "runtime/lumo/lumo.h"

namespace r7m::stdcost {
namespace {

// The source that every refusal must carry, checked through ComError::Source below.
constexpr char kSource[] = "R7MStdCostPublic.CMStdCostPublic";

struct GoodCase {
  const char* name;
  rt::Variant value;
  ParaKind kind;
  const char* sql;
};

// Different inputs of one kind must give the same text. For example "007" and " 2011 " lose their
// zeros and blanks, Decimal(20110, 1) is the whole number 2011, a date without a time gains
// T00:00:00, "5, 6 ,7" becomes "5,6,7", and both "" and Empty give an empty list.
TEST(ParaSqlTextTest, WritesEachKindInItsOneForm) {
  const GoodCase cases[] = {
      {"long", rt::Variant(int32_t{2}), ParaKind::kWholeNumber, "2"},
      {"negative text", rt::Variant("-15"), ParaKind::kWholeNumber, "-15"},
      {"leading zeros", rt::Variant("007"), ParaKind::kWholeNumber, "7"},
      {"blanks around", rt::Variant(" 2011 "), ParaKind::kWholeNumber, "2011"},
      {"whole double", rt::Variant(1001.0), ParaKind::kWholeNumber, "1001"},
      {"whole decimal", rt::Variant(rt::Decimal(20110, 1)), ParaKind::kWholeNumber, "2011"},
      {"date value", rt::Variant::Date(rt::DateSerial(2011, 1, 31)), ParaKind::kDate,
       "2011-01-31T00:00:00"},
      {"date with time", rt::Variant::Date(rt::DateSerial(2011, 1, 31, 8, 5, 9)), ParaKind::kDate,
       "2011-01-31T08:05:09"},
      {"date text with slashes", rt::Variant("2011/02/03"), ParaKind::kDate, "2011-02-03T00:00:00"},
      {"date text without separators", rt::Variant("20110901"), ParaKind::kDate,
       "2011-09-01T00:00:00"},
      {"ISO date and time", rt::Variant("2011-09-01T13:14:15"), ParaKind::kDate,
       "2011-09-01T13:14:15"},
      {"table-name number", rt::Variant("0"), ParaKind::kNameNumber, "0"},
      {"table-name number as Long", rt::Variant(int32_t{12}), ParaKind::kNameNumber, "12"},
      {"year-period", rt::Variant("2011.03"), ParaKind::kYearPeriod, "2011.03"},
      {"id list", rt::Variant("5, 6 ,7"), ParaKind::kIdList, "5,6,7"},
      {"one id as number", rt::Variant(int32_t{9}), ParaKind::kIdList, "9"},
      {"empty list", rt::Variant(""), ParaKind::kIdList, ""},
      {"Empty list", rt::Variant(), ParaKind::kIdList, ""},
      {"quotes doubled", rt::Variant("O'Neil's"), ParaKind::kQuotedText, "O''Neil''s"},
      {"number as text", rt::Variant(int32_t{12}), ParaKind::kQuotedText, "12"},
  };
  for (const GoodCase& c : cases) {
    EXPECT_EQ(ParaSqlText(c.value, c.kind, "Key", kSource), c.sql) << c.name;
  }
}

struct BadCase {
  const char* name;
  rt::Variant value;
  ParaKind kind;
};

// Each value is of the wrong type, is out of range, or is not exactly the accepted form. This
// covers text that would end a literal or a list early, a fraction, an impossible day, a period
// with one digit, and a number given for a date or a year-period.
TEST(ParaSqlTextTest, RefusesValuesThatWouldChangeTheSql) {
  const BadCase cases[] = {
      {"injection", rt::Variant("1; DELETE FROM t_ICItem"), ParaKind::kWholeNumber},
      {"fraction", rt::Variant(2.5), ParaKind::kWholeNumber},
      {"fraction text", rt::Variant("2.5"), ParaKind::kWholeNumber},
      {"Null", rt::Variant::Null(), ParaKind::kWholeNumber},
      {"Empty", rt::Variant(), ParaKind::kWholeNumber},
      {"Boolean", rt::Variant(true), ParaKind::kWholeNumber},
      {"too long", rt::Variant("1234567890123456789"), ParaKind::kWholeNumber},
      {"date quote", rt::Variant("2011-01-01' OR '1'='1"), ParaKind::kDate},
      {"day month year", rt::Variant("31/01/2011"), ParaKind::kDate},
      {"no such day", rt::Variant("2011-02-30"), ParaKind::kDate},
      {"no such day unseparated", rt::Variant("20110230"), ParaKind::kDate},
      {"seven digits", rt::Variant("2011091"), ParaKind::kDate},
      {"negative table-name number", rt::Variant(int32_t{-1}), ParaKind::kNameNumber},
      {"negative table-name text", rt::Variant("-1"), ParaKind::kNameNumber},
      {"number as date", rt::Variant(40000.0), ParaKind::kDate},
      {"one-digit period", rt::Variant("2011.3"), ParaKind::kYearPeriod},
      {"year-period quote", rt::Variant("2011.03'"), ParaKind::kYearPeriod},
      {"year-period number", rt::Variant(2011.03), ParaKind::kYearPeriod},
      {"list with text", rt::Variant("5,x"), ParaKind::kIdList},
      {"list with empty item", rt::Variant("5,,6"), ParaKind::kIdList},
      {"list closing paren", rt::Variant("5) OR (1=1"), ParaKind::kIdList},
      {"Null text", rt::Variant::Null(), ParaKind::kQuotedText},
  };
  for (const BadCase& c : cases) {
    try {
      ParaSqlText(c.value, c.kind, "CostTypeID", kSource);
      // ADD_FAILURE rather than FAIL lets the loop go on, so one accepted value does not hide the
      // cases after it; an exception of another type escapes the loop and fails the test.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const rt::ComError& e) {
      EXPECT_EQ(e.Number(), kErrBadParaValue) << c.name;
      EXPECT_EQ(e.Source(), kSource) << c.name;
      // The key must appear inside double quotes in the description, so the message shows which
      // parameter was refused.
      EXPECT_NE(e.Description().find("\"CostTypeID\""), std::string::npos)
          << c.name << ": " << e.Description();
    }
  }
}

// The key stored as "costtypeid" is found as "CostTypeID", and "billno" finds "BillNo", so lookups
// ignore case. An absent key raises kErrInvalidProcCall, an error that differs from the bad-value
// error.
TEST(CheckedParaTest, ChecksPresentKeysAndLeavesAbsentOnesToTheirRead) {
  rt::lumo::Dictionary para;
  para.SetValue("costtypeid", rt::Variant("2"));
  para.SetValue("BillNo", rt::Variant("A'1"));
  constexpr std::array<ParaSpec, 3> specs = {{{"CostTypeID", ParaKind::kWholeNumber},
                                              {"BillNo", ParaKind::kQuotedText},
                                              {"InterID", ParaKind::kWholeNumber}}};
  CheckedPara checked(para, specs, kSource);
  EXPECT_EQ(checked.Sql("CostTypeID"), "2");
  EXPECT_EQ(checked.Sql("billno"), "A''1");
  EXPECT_FALSE(checked.Has("InterID"));
  try {
    checked.Sql("InterID");
    ADD_FAILURE() << "an absent key gave a value";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
  }

  // Once InterID holds a bad value, construction itself throws, so every present key of the specs
  // is checked up front.
  para.SetValue("InterID", rt::Variant("x"));
  EXPECT_THROW(CheckedPara(para, specs, kSource), rt::ComError);
}

// "1" equals 1, Empty counts as 0, True counts as -1 and not 1, Null equals no number, and text
// that is not a number raises instead of giving false.
TEST(EqualsNumberTest, ComparesAsTheLibraryComparesWithANumber) {
  EXPECT_TRUE(EqualsNumber(rt::Variant("1"), 1));
  EXPECT_TRUE(EqualsNumber(rt::Variant(int32_t{2}), 2));
  EXPECT_TRUE(EqualsNumber(rt::Variant(), 0));
  EXPECT_TRUE(EqualsNumber(rt::Variant(true), -1));
  EXPECT_FALSE(EqualsNumber(rt::Variant(true), 1));
  EXPECT_FALSE(EqualsNumber(rt::Variant::Null(), 0));
  EXPECT_FALSE(EqualsNumber(rt::Variant("0"), 1));
  EXPECT_THROW(EqualsNumber(rt::Variant("abc"), 1), rt::ComError);
}

}  // namespace
}  // namespace r7m::stdcost
