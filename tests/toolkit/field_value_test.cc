// Field value conversion and checks: AdoTypeToVarType and CheckFieldValue.
#include "src/toolkit/field_value.h"

#include <gtest/gtest.h>

#include "src/toolkit/err_info.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

// Cases in one group share a kind: 133 to 135 map to the same kind as 7, and 128, 204 and 205 to
// 8209. Unlisted numbers such as 203, 72, 0 and -1 give 0.
TEST(AdoTypeToVarType, MapsEveryDataTypeNumber) {
  const std::pair<int32_t, int32_t> cases[] = {
      {2, 2},      {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},      {133, 7},
      {134, 7},    {135, 7}, {11, 11}, {14, 8},  {20, 8},  {129, 8},    {130, 8},
      {131, 8},    {200, 8}, {201, 8}, {202, 8}, {16, 17}, {128, 8209}, {204, 8209},
      {205, 8209}, {203, 0}, {72, 0},  {17, 0},  {0, 0},   {12, 0},     {-1, 0}};
  for (const auto& [data_type, kind] : cases) {
    EXPECT_EQ(AdoTypeToVarType(data_type), kind) << data_type;
  }
}

enum class Outcome { kPasses, kRaises };

// data_type is a data type number, which the test passes through AdoTypeToVarType before calling
// CheckFieldValue.
struct ValueCase {
  const char* name;
  rt::Variant value;
  int32_t data_type;
  int32_t size;
  bool required;
  Outcome outcome;
  rt::Variant expected;   // the value afterwards when it passes
  int32_t error;          // the number when it raises
  std::string help_file;  // the help file when it raises
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class CheckFieldValueTest : public ::testing::TestWithParam<ValueCase> {
 protected:
  // One AccountSet serves the whole suite. The cases only read from it, so building it once is
  // enough.
  static void SetUpTestSuite() { set_ = new AccountSet(); }
  static void TearDownTestSuite() {
    delete set_;
    set_ = nullptr;
  }
  static AccountSet* set_;
};
AccountSet* CheckFieldValueTest::set_ = nullptr;

TEST_P(CheckFieldValueTest, ConvertsOrRefuses) {
  const ValueCase& c = GetParam();
  auto ds = set_->DataSource("chs");
  // CheckFieldValue converts the value in place, so it works on a copy of the case's value.
  rt::Variant value = c.value;
  if (c.outcome == Outcome::kPasses) {
    // The field "7" is the error item whose text, "单价", begins every help file expected below.
    CheckFieldValue(*ds, "7", value, AdoTypeToVarType(c.data_type), c.size, c.required);
    // The type is compared first, so a conversion such as "12" to a long is checked. Byte arrays
    // are then compared by content, and an expected Null is checked only by its type.
    EXPECT_EQ(value.Type(), c.expected.Type());
    if (c.expected.IsBytes()) {
      EXPECT_EQ(value.Bytes(), c.expected.Bytes());
    } else if (!c.expected.IsNull()) {
      EXPECT_TRUE(rt::Equals(value, c.expected)) << value.ToString();
    }
    return;
  }
  rt::ComError e = RaisedBy(
      [&] { CheckFieldValue(*ds, "7", value, AdoTypeToVarType(c.data_type), c.size, c.required); });
  EXPECT_EQ(e.Number(), c.error);
  // Source is taken from GetErrCodeText, so the case table needs only error numbers.
  EXPECT_EQ(e.Source(), GetErrCodeText(*ds, c.error));
  EXPECT_EQ(e.Description(), "7");
  EXPECT_EQ(e.HelpFile(), c.help_file);
}

// The bytes are filled with 0x41, so a report shows them as a run of A's, as BytesBeyondTheSize
// expects.
rt::ByteArray Bytes(size_t n) { return rt::ByteArray(n, 0x41); }

// Sizes count text length, with Chinese counting two per character: five characters are 10 and
// exceed 9. Empty text passes size 1. 1234 becomes four characters against size 3. 12.5 becomes
// the text "12.5". 70000 overflows type 2. An empty byte array or value is an error 10000 when
// required and becomes Null when optional.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckFieldValueTest,
    ::testing::Values(
        ValueCase{"TextTwelveBecomesALong", rt::Variant("12"), 3, 0, true, Outcome::kPasses,
                  rt::Variant(int32_t{12}), 0, ""},
        ValueCase{"TextAbcIsNoInteger",
                  rt::Variant("abc"),
                  3,
                  0,
                  true,
                  Outcome::kRaises,
                  {},
                  10004,
                  "单价 = 'abc'"},
        ValueCase{"ElevenCharactersForSizeTen",
                  rt::Variant("abcdefghijk"),
                  202,
                  10,
                  false,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = 'abcdefghijk'"},
        ValueCase{"TenCharactersForSizeTen", rt::Variant("abcdefghij"), 202, 10, false,
                  Outcome::kPasses, rt::Variant("abcdefghij"), 0, ""},
        ValueCase{"SizeZeroHasNoLimit", rt::Variant(std::string(300, 'x')), 202, 0, false,
                  Outcome::kPasses, rt::Variant(std::string(300, 'x')), 0, ""},
        ValueCase{"ChineseCountsTwoPerCharacter",
                  rt::Variant("物料代码的"),
                  202,
                  9,
                  false,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = '物料代码的'"},
        ValueCase{"EmptyTextPassesAnySize", rt::Variant(""), 202, 1, true, Outcome::kPasses,
                  rt::Variant(""), 0, ""},
        ValueCase{"NumberForATextField",
                  rt::Variant(int32_t{1234}),
                  202,
                  3,
                  false,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = '1234'"},
        ValueCase{"DecimalStaysTextAndItsLengthCounts", rt::Variant(12.5), 14, 4, false,
                  Outcome::kPasses, rt::Variant("12.5"), 0, ""},
        ValueCase{"DecimalLongerThanItsSize",
                  rt::Variant("123.4567"),
                  131,
                  6,
                  false,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = '123.4567'"},
        ValueCase{"DateFromText", rt::Variant("2024-03-31"), 135, 0, true, Outcome::kPasses,
                  rt::Variant::Date(rt::DateSerial(2024, 3, 31)), 0, ""},
        ValueCase{"NoDate",
                  rt::Variant("31st of March"),
                  7,
                  0,
                  true,
                  Outcome::kRaises,
                  {},
                  10004,
                  "单价 = '31st of March'"},
        ValueCase{"IntegerOverflow",
                  rt::Variant("70000"),
                  2,
                  0,
                  true,
                  Outcome::kRaises,
                  {},
                  10004,
                  "单价 = '70000'"},
        ValueCase{"SingleIsRounded", rt::Variant("0.1"), 4, 0, true, Outcome::kPasses,
                  rt::Variant(static_cast<double>(0.1f)), 0, ""},
        ValueCase{"LongTextKeepsItsValue", rt::Variant("长文本"), 203, 0, true, Outcome::kPasses,
                  rt::Variant("长文本"), 0, ""},
        ValueCase{"IdentifierKeepsItsValueAndSize",
                  rt::Variant("{0A}"),
                  72,
                  3,
                  true,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = '{0A}'"},
        ValueCase{"EmptyByteArrayRequired",
                  rt::Variant(rt::ByteArray{}),
                  204,
                  0,
                  true,
                  Outcome::kRaises,
                  {},
                  10000,
                  "单价"},
        ValueCase{"EmptyByteArrayOptional", rt::Variant(rt::ByteArray{}), 204, 0, false,
                  Outcome::kPasses, rt::Variant::Null(), 0, ""},
        ValueCase{"BytesWithinTheSize", rt::Variant(Bytes(16)), 204, 16, true, Outcome::kPasses,
                  rt::Variant(Bytes(16)), 0, ""},
        ValueCase{"BytesBeyondTheSize",
                  rt::Variant(Bytes(17)),
                  204,
                  16,
                  true,
                  Outcome::kRaises,
                  {},
                  10005,
                  "单价 = 'AAAAAAAAAAAAAAAAA'"},
        ValueCase{"NullOptionalStaysNull", rt::Variant::Null(), 3, 0, false, Outcome::kPasses,
                  rt::Variant::Null(), 0, ""},
        ValueCase{"EmptyOptionalBecomesNull", rt::Variant(), 202, 10, false, Outcome::kPasses,
                  rt::Variant::Null(), 0, ""},
        ValueCase{"NullRequired",
                  rt::Variant::Null(),
                  202,
                  10,
                  true,
                  Outcome::kRaises,
                  {},
                  10000,
                  "单价"},
        ValueCase{"EmptyRequired", rt::Variant(), 3, 0, true, Outcome::kRaises, {}, 10000, "单价"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// The kind 3 is passed directly here. Source follows the context's language, while the help file
// keeps item 5's Chinese text in every language.
TEST(CheckFieldValueLanguages, ReportIsInTheContextsLanguage) {
  AccountSet set;
  for (const char* language : {"chs", "cht", "en"}) {
    auto ds = set.DataSource(language);
    rt::Variant value("abc");
    rt::ComError e = RaisedBy([&] { CheckFieldValue(*ds, "5", value, 3, 0, false); });
    EXPECT_EQ(e.Source(), GetErrCodeText(*ds, 10004)) << language;
    EXPECT_EQ(e.HelpFile(), "级次 = 'abc'");
  }
}

}  // namespace
}  // namespace r7m::toolkit_test
