// GetProfileValue and cDataSource::Connection on an embedded account set: the
// statements go through the data layer and its dialect engine for real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/com/error.h"
#include "src/context/data_source.h"
#include "src/context/profile_value.h"

namespace r7m {
namespace {

// Each test gets its own SQLite file in a folder named by process id and test name, so tests in
// separate processes or run one after another do not share an account set; SetUp creates and seeds
// it and TearDown deletes it.
class ProfileValueSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("r7m_context_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    auto parse = std::make_shared<CParse>();
    // The braced ConnectString value holds the provider text with its own semicolons, and the data
    // source opens its connection below from this text.
    parse->ParseString("ConnectString={Provider=SQLite;Data Source=" + (dir_ / "acct.db").string() +
                       "};DBMS Name=SQLite;LANGUAGE=chs");
    data_source_.SetParseObject(parse);
    auto c = data_source_.Connection();
    c->Execute(
        "CREATE TABLE t_SystemProfile (FCategory nvarchar(30) NOT NULL, FKey nvarchar(30) NOT "
        "NULL, FValue nvarchar(255) NULL)");
    // One Execute runs four INSERTs separated by CRLF; doubled quotes store the texts It's and
    // Key's, and the GL/Closed row stores NULL so a stored NULL can be told apart from an absent
    // entry.
    c->Execute(
        "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('StdCost', "
        "'CurrentYear', '2011')\r\n"
        "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('StdCost', "
        "'CurrentPeriod', '03')\r\n"
        "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('It''s', 'Key''s', 'q')\r\n"
        "INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('GL', 'Closed', NULL)");
    // The seeding connection is closed here; each test reads through data_source_ on its own.
    c->Close();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  cDataSource data_source_;
};

TEST_F(ProfileValueSqliteTest, ReadsEntriesAsStoredWithDefaultsForAbsentOnes) {
  // GetProfileValue takes the key first and the category second, and returns the value as stored,
  // here the text 2011.
  EXPECT_EQ(GetProfileValue(data_source_, "CurrentYear", "StdCost").ToString(), "2011");
  EXPECT_EQ(GetProfileValue(data_source_, "currentperiod", "STDCOST").ToLong(), 3)
      << "the database compares texts without regard to case";
  EXPECT_EQ(GetProfileValue(data_source_, "Key's", "It's").ToString(), "q");
  // A stored NULL comes back as Null even when a default is given: the default is used only for an
  // absent entry, as the next two checks show.
  EXPECT_TRUE(GetProfileValue(data_source_, "Closed", "GL", rt::Variant("d")).IsNull());
  // An absent entry with no default gives a value whose text is empty.
  EXPECT_EQ(GetProfileValue(data_source_, "PeriodCount", "GL").ToString(), "");
  EXPECT_EQ(GetProfileValue(data_source_, "PeriodCount", "GL", rt::Variant(int32_t{12})).ToLong(),
            12);
  // The order is key, then category.
  EXPECT_EQ(GetProfileValue(data_source_, "StdCost", "CurrentYear").ToString(), "");
}

// Category and key are parameters of 30 characters: one longer is refused before any
// statement, never cut to 30 and matched with another entry that shares those.
TEST_F(ProfileValueSqliteTest, ACategoryOrKeyLongerThanItsParameterIsRefused) {
  const std::string thirty(30, 'K');
  // Each of these characters takes three bytes in UTF-8, so thirty_han is 90 bytes but 30
  // characters, and it is still accepted below: the limit counts characters, not bytes.
  const std::string thirty_han = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "键";
    return text;
  }();
  auto c = data_source_.Connection();
  // The N'' prefix marks the Han texts as national character literals for the dialect engine.
  c->Execute("INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('StdCost', '" + thirty +
             "', 'thirty')\r\nINSERT INTO t_SystemProfile (FCategory, FKey, FValue) "
             "VALUES (N'" +
             thirty_han + "', N'" + thirty_han + "', 'han')");
  c->Close();
  EXPECT_EQ(GetProfileValue(data_source_, thirty, "StdCost").ToString(), "thirty");
  EXPECT_EQ(GetProfileValue(data_source_, thirty_han, thirty_han).ToString(), "han");
  // Each case is one character over the limit: a 31-character key, a category of 7 letters plus 24
  // spaces (31, trailing spaces are not trimmed), and 31 Han characters.
  struct Case {
    std::string key, category;
  } cases[] = {{thirty + "X", "StdCost"},
               {"CurrentYear", "StdCost" + std::string(24, ' ')},
               {thirty_han + "键", thirty_han}};
  for (const Case& c : cases) {
    try {
      GetProfileValue(data_source_, c.key, c.category);
      // Reached only if GetProfileValue returned instead of raising.
      ADD_FAILURE() << "read with " << c.key << " / " << c.category;
    } catch (const rt::ComError& e) {
      // The test checks that the error number is exactly this value, and that the description
      // names the 30-character limit.
      EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040E57));
      EXPECT_NE(e.Description().find("longer than 30"), std::string::npos) << e.Description();
    }
  }
}

// With the table dropped, the database's own error comes through as a ComError and is not replaced
// by a default value.
TEST_F(ProfileValueSqliteTest, AMissingTableIsTheDatabasesError) {
  auto c = data_source_.Connection();
  c->Execute("DROP TABLE t_SystemProfile");
  c->Close();
  EXPECT_THROW(GetProfileValue(data_source_, "CurrentYear", "StdCost"), rt::ComError);
}

}  // namespace
}  // namespace r7m
