// KEY=VALUE arguments as dctPara entries, and the number formats of the readable
// output.
#include "tools/stdcost/key_values.h"

#include <gtest/gtest.h>

#include "tools/stdcost/cli_args.h"
#include "tools/stdcost/requisition.h"
#include "tools/stdcost/text_table.h"

namespace stdcost {
namespace {

// Only plain 32-bit whole numbers become Longs: a minus sign at most, with no plus sign, leading
// zero, -0, blank or decimal point. 2147483648 is out of range and stays text. A Long is checked
// against std::stol's reading of the text, and anything else against the text itself.
TEST(KeyValuesTest, WholeNumbersBecomeLongsAndTheRestStaysText) {
  struct Case {
    const char* text;
    rt::VarType type;
  } cases[] = {
      {"2", rt::VarType::kLong},           {"-15", rt::VarType::kLong},
      {"0", rt::VarType::kLong},           {"2147483647", rt::VarType::kLong},
      {"-2147483648", rt::VarType::kLong}, {"2147483648", rt::VarType::kString},
      {"0012", rt::VarType::kString},      {"-0", rt::VarType::kString},
      {"2.5", rt::VarType::kString},       {"2011-09-01", rt::VarType::kString},
      {"", rt::VarType::kString},          {"1,2,3", rt::VarType::kString},
      {"+3", rt::VarType::kString},        {" 3", rt::VarType::kString},
  };
  for (const Case& c : cases) {
    rt::Variant v = ParaValueFromText(c.text);
    EXPECT_EQ(v.Type(), c.type) << c.text;
    EXPECT_EQ(v.ToString(), c.type == rt::VarType::kLong ? std::to_string(std::stol(c.text))
                                                         : std::string(c.text));
  }
}

TEST(KeyValuesTest, ArgumentsKeepTheirOrderAndRefuseMistakes) {
  // BillNo=A=B splits at the first "=", and DatBegin= gives an empty value. Name(1) is the first
  // key given, so positions count from 1.
  auto para = ParaFromArguments({"CostTypeID=2", "BillNo=A=B", "DatBegin="});
  ASSERT_EQ(para->Count(), 3);
  EXPECT_EQ(para->Name(1), "CostTypeID");
  EXPECT_EQ(para->Value("billno").ToString(), "A=B");
  EXPECT_EQ(para->Value("DatBegin").ToString(), "");
  // SetDefault finds an existing key whatever its letter case, leaves its value alone and returns
  // false; only a key not yet present is added, and then it returns true.
  EXPECT_FALSE(SetDefault(*para, "costtypeid", rt::Variant(3)));
  EXPECT_EQ(para->Value("CostTypeID").ToLong(), 2);
  EXPECT_TRUE(SetDefault(*para, "CurYear", rt::Variant(2011)));

  // Refused: a word without "=", an empty key, and the same key given twice in different letter
  // case.
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"CostTypeID"}, {"=2"}, {"A=1", "a=2"}}) {
    EXPECT_THROW(ParaFromArguments(bad), UsageError) << bad[0];
  }
}

TEST(FormatFixedTest, RoundsHalfAwayFromZeroAndGroupsThousands) {
  struct Case {
    const char* value;
    int digits;
    const char* text;
  } cases[] = {
      {"1234567.125", 2, "1,234,567.13"},
      {"-1234567.125", 2, "-1,234,567.13"},
      {"0.004", 2, "0.00"},
      {"-0.004", 2, "0.00"},
      {"999.995", 2, "1,000.00"},
      {"12", 3, "12.000"},
      {"25357.8999999999", 2, "25,357.90"},
      {"100", 0, "100"},
  };
  // Worked cases: 999.995 carries through every digit to 1,000.00; -0.004 rounds to zero and loses
  // its sign; 25357.8999999999 rounds from its exact decimal value to 25,357.90.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(*rt::Decimal::Parse(c.value), c.digits), c.text) << c.value;
  }
  // With false as the third argument, no thousands separators are written.
  EXPECT_EQ(FormatFixed(*rt::Decimal::Parse("1234.5"), 1, false), "1234.5");
}

// Each CJK character takes two columns, so the four characters of 电解电容 give 8 and A电 gives 3.
TEST(TextTableTest, WideCharactersCountTwoColumns) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("电解电容"), 8);
  EXPECT_EQ(DisplayWidth("A电"), 3);
}

}  // namespace
}  // namespace stdcost
