// ErrInfo: error code texts in the context's language, error item texts, and their
// fallbacks.
#include "src/toolkit/err_info.h"

#include <gtest/gtest.h>

#include "src/context/local_text.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace r7m::toolkit_test {
namespace {

// Each test gets its own AccountSet, so rows inserted by one test do not reach the others.
class ErrInfoTest : public ::testing::Test {
 protected:
  AccountSet set_;
};

TEST_F(ErrInfoTest, CodeTextInEachLanguage) {
  struct Case {
    const char* language;
    const char* column;
  };
  // Language matching is case sensitive. "CHS", "jp" and "" have no column of their own and fall
  // back to FDescriptive.
  const Case cases[] = {{"chs", "FDescriptive"},
                        {"cht", "FDescriptive_CHT"},
                        {"en", "FDescriptive_EN"},
                        // No column of their own: answered in simplified Chinese.
                        {"CHS", "FDescriptive"},
                        {"jp", "FDescriptive"},
                        {"", "FDescriptive"}};
  for (int32_t code : {10000, 10004, 10005, 10006, 10007, 10008, 10009, 10010}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(code) + " " + c.language);
      const std::string stored =
          set_.Value(std::string("SELECT ") + c.column +
                      " FROM CB_BmErrCode WHERE FCode = " + std::to_string(code))
              .ToString();
      // Without this check a missing stored text could equal an empty result and let the
      // comparison pass.
      ASSERT_FALSE(stored.empty());
      EXPECT_EQ(GetErrCodeText(*set_.DataSource(c.language), code), stored);
    }
  }
  // One fixed text ties the English column to a known wording, independent of the rows the loop
  // compared.
  EXPECT_EQ(GetErrCodeText(*set_.DataSource("en"), 10007), "The record already exists");
}

TEST_F(ErrInfoTest, StatementHasNoBlankBeforeTheNumber) {
  struct Case {
    const char* language;
    const char* statement;
  };
  // The code value follows "=" with no blank between them. cht and en alias their column back to
  // FDescriptive, and the item query is the same in every language.
  const Case cases[] = {
      {"chs", "SELECT FDescriptive FROM CB_BmErrCode WHERE FCode =10008"},
      {"cht", "SELECT FDescriptive_CHT as FDescriptive FROM CB_BmErrCode WHERE FCode =10008"},
      {"en", "SELECT FDescriptive_EN as FDescriptive FROM CB_BmErrCode WHERE FCode =10008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    StatementLog log;
    GetErrCodeText(*set_.DataSource(c.language), 10008);
    GetErrItemText(*set_.DataSource(c.language), 3);
    std::vector<std::string> selects;
    // Only statements that begin with the FDescriptive select are kept, which drops anything else
    // the context sends.
    for (const std::string& text : log.Sent())
      if (text.rfind("SELECT FDescriptive", 0) == 0) selects.push_back(text);
    EXPECT_EQ(selects, (std::vector<std::string>{
                           c.statement, "SELECT FDescriptive FROM CB_BmErrItem WHERE FItem =3"}));
  }
}

// A code or item with no row gives the Chinese fallback key translated by GetLocalText. For chs
// that is the key itself.
TEST_F(ErrInfoTest, FallbackTextsForMissingRows) {
  for (const char* language : {"chs", "cht", "en"}) {
    SCOPED_TRACE(language);
    auto ds = set_.DataSource(language);
    EXPECT_EQ(GetErrCodeText(*ds, 4711), GetLocalText("未知错误类型", language));
    EXPECT_EQ(GetErrItemText(*ds, 4711), GetLocalText("未知错误项目", language));
  }
  EXPECT_EQ(GetErrCodeText(*set_.DataSource("chs"), 4711), "未知错误类型");
}

TEST_F(ErrInfoTest, ItemTextIsTheSameInEveryLanguage) {
  for (const char* language : {"chs", "cht", "en"}) {
    EXPECT_EQ(GetErrItemText(*set_.DataSource(language), 6), "计量单位");
  }
}

// A stored NULL text raises InvalidUseOfNull instead of falling back to the unknown-text fallback.
TEST_F(ErrInfoTest, NullTextRaisesInvalidUseOfNull) {
  set_.Exec("INSERT INTO CB_BmErrCode (FCode, FDescriptive) VALUES (20000, NULL)");
  set_.Exec("INSERT INTO CB_BmErrItem (FItem, FDescriptive) VALUES (20000, NULL)");
  EXPECT_EQ(RaisedBy([&] { GetErrCodeText(*set_.DataSource("chs"), 20000); }).Number(),
            rt::kErrInvalidUseOfNull);
  EXPECT_EQ(RaisedBy([&] { GetErrItemText(*set_.DataSource("chs"), 20000); }).Number(),
            rt::kErrInvalidUseOfNull);
}

TEST_F(ErrInfoTest, UnreachableDatabaseRaisesTheDataLayersError) {
  AccountSet gone;
  auto ds = gone.DataSource();
  // The table is dropped after the context exists, so the query fails in the data layer and that
  // error is raised instead of a fallback text.
  gone.Exec("DROP TABLE CB_BmErrCode");
  EXPECT_NE(RaisedBy([&] { GetErrCodeText(*ds, 10000); }).Number(), 0);
}

// In a value error the second argument is the error item whose text begins HelpFile as item =
// 'value'; item 5 stays "级次" even in English. The quote inside x'y is kept as it is. A record
// error fills only Number and Source.
TEST_F(ErrInfoTest, ReportFormsOfValueAndRecordErrors) {
  auto ds = set_.DataSource("en");
  rt::ComError value_error = RaisedBy(
      [&] { RaiseFieldError(*ds, kErrValueType, "5", kValueCheckSeparator, rt::Variant("x'y")); });
  EXPECT_EQ(value_error.Number(), 10004);
  EXPECT_EQ(value_error.Source(), "The value does not match the field's data type");
  EXPECT_EQ(value_error.Description(), "5");
  EXPECT_EQ(value_error.HelpFile(), "级次 = 'x'y'");

  rt::ComError record_error = RaisedBy([&] { RaiseRecordError(*ds, kErrRecordMissing); });
  EXPECT_EQ(record_error.Number(), 10008);
  EXPECT_EQ(record_error.Source(), "The record does not exist");
  EXPECT_EQ(record_error.Description(), "");
  EXPECT_EQ(record_error.HelpFile(), "");
}

}  // namespace
}  // namespace r7m::toolkit_test
