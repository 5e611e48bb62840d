// cDataSource and GetProfileValue against a recording provider: what reaches the
// database, in which order, and who closes what.
#include "src/context/data_source.h"

#include <gtest/gtest.h>

#include "runtime/com/error.h"
#include "src/context/profile_value.h"
#include "tests/context/context_test_support.h"

namespace r7m {
namespace {

using testing_support::OneColumn;
using testing_support::RecordingDsn;
using testing_support::RecordingProvider;

// Each test starts with a freshly installed recorder. Bind swaps the parser of the same
// cDataSource, so a test can rebind it to another context string.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_ = RecordingProvider::Install();
    Bind(RecordingDsn());
  }
  void Bind(const std::string& dsn) {
    auto parse = std::make_shared<CParse>();
    parse->ParseString(dsn);
    data_source_.SetParseObject(parse);
  }
  std::shared_ptr<RecordingProvider> provider_;
  cDataSource data_source_;
};

TEST_F(DataSourceTest, ReadsTheContextThroughItsParser) {
  // The braced value is returned without its braces.
  EXPECT_EQ(data_source_.ConnectString(), "Provider=Recording;Data Source=acct1");
  EXPECT_EQ(data_source_.DBMSName(), "SQL Server");
  EXPECT_FALSE(data_source_.IsOracle());
  Bind("DBMS Name=Oracle");
  // IsOracle compares the DBMS name exactly: "Oracle" matches, "ORACLE" does not.
  EXPECT_TRUE(data_source_.IsOracle());
  Bind("DBMS Name=ORACLE");
  EXPECT_FALSE(data_source_.IsOracle()) << "letter case counts";
  // The last Bind has no ConnectString pair, so reading it raises the parser's absent-key error.
  try {
    data_source_.ConnectString();
    FAIL() << "no ConnectString pair";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
  }
  cDataSource unbound;
  // With no parser set, the accessor raises.
  EXPECT_THROW(unbound.DBMSName(), rt::ComError);
}

TEST_F(DataSourceTest, EachReadingOpensANewClientSideConnection) {
  // Each call opens its own session. The two kinds differ only in the isolation statement, whose
  // text, including its letter case, is checked exactly.
  auto first = data_source_.Connection();
  auto second = data_source_.UnCommittedConnection();
  ASSERT_EQ(provider_->sessions.size(), 2u);
  EXPECT_EQ(provider_->sessions[0]->connect_string, "Provider=Recording;Data Source=acct1");
  EXPECT_EQ(provider_->sessions[0]->statements,
            std::vector<std::string>{"SET TRANSACTION ISOLATION LEVEL READ COMMITTED"});
  EXPECT_EQ(provider_->sessions[1]->statements,
            std::vector<std::string>{"SET TRANSACTION ISOLATION LEVEL READ UnCOMMITTED"});
  for (const auto& c : {first, second}) {
    // Both connections are expected to be open and to use a client-side cursor with a command
    // timeout of 0.
    EXPECT_EQ(c->State(), rt::data::kStateOpen);
    EXPECT_EQ(c->CursorLocation(), rt::data::kUseClient);
    EXPECT_EQ(c->CommandTimeout(), 0);
  }
  // `first` is still held here, and nothing else closes its session.
  EXPECT_FALSE(provider_->sessions[0]->closed) << "the reader owns the connection";
}

TEST_F(DataSourceTest, AConnectionThatCannotBeSetUpIsClosedAndTheErrorPassesOn) {
  // Making the isolation statement fail checks two things: the session that was opened gets
  // closed, and the provider's error reaches the caller unchanged.
  provider_->fail_on = "SET TRANSACTION";
  try {
    data_source_.Connection();
    FAIL() << "the isolation statement failed";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Source(), "Recording");
    EXPECT_EQ(e.Description(), "Incorrect syntax near 'SET'.");
  }
  ASSERT_EQ(provider_->sessions.size(), 1u);
  EXPECT_TRUE(provider_->sessions[0]->closed);

  // A provider name that was never registered raises 3706.
  Bind("ConnectString={Provider=NoSuchProvider}");
  try {
    data_source_.Connection();
    FAIL();
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), 3706);
  }
}

struct ProfileCase {
  const char* label;
  // `stored` lists the FValue values the answer returns as rows; `default_value` is Missing when
  // no default is passed.
  std::vector<rt::Variant> stored;  // FValue of the rows found
  rt::Variant default_value;        // Missing: none passed
  rt::Variant expected;
};

TEST_F(DataSourceTest, GetProfileValueReadsOneEntryOnAConnectionOfItsOwn) {
  // Only the first row is used. A stored Null is returned as Null, not replaced by the default.
  // With no row and no default, the result is an empty string.
  const ProfileCase cases[] = {
      {"stored value", {rt::Variant("2011")}, rt::Variant::Missing(), rt::Variant("2011")},
      {"first row wins",
       {rt::Variant("3"), rt::Variant("4")},
       rt::Variant(int32_t{9}),
       rt::Variant("3")},
      {"stored null stays null, not the default",
       {rt::Variant::Null()},
       rt::Variant("d"),
       rt::Variant::Null()},
      {"no row, default given", {}, rt::Variant(int32_t{0}), rt::Variant(int32_t{0})},
      {"no row, no default", {}, rt::Variant::Missing(), rt::Variant("")},
  };
  for (const ProfileCase& c : cases) {
    // The session list is cleared so that each case sees exactly the one session GetProfileValue
    // opens.
    provider_->sessions.clear();
    provider_->answer = [&](const std::string& text, const std::vector<rt::Variant>&) {
      // The isolation statement gets no rows, and every other statement gets the case's FValue
      // rows.
      if (text.rfind("SET", 0) == 0) return rt::data::BatchResult{};
      return OneColumn("FValue", c.stored);
    };
    rt::Variant got =
        GetProfileValue(data_source_, "CurrentPeriod", "It's StdCost", c.default_value);
    // The types are compared first, since Equals is used only for non-null results; for the Null
    // case, the type is the whole check.
    EXPECT_EQ(got.Type(), c.expected.Type()) << c.label;
    if (!c.expected.IsNull()) {
      EXPECT_TRUE(rt::Equals(got, c.expected)) << c.label;
    }

    ASSERT_EQ(provider_->sessions.size(), 1u) << c.label;
    const auto& session = *provider_->sessions[0];
    ASSERT_EQ(session.statements.size(), 2u) << c.label;
    EXPECT_EQ(session.statements[0], "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    EXPECT_EQ(session.statements[1],
              "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?");
    // Category first, then key; quotes travel as they are.
    ASSERT_EQ(session.markers[1].size(), 2u);
    // Category and key arrive as "?" values, so the apostrophe in "It's StdCost" reaches the
    // database unchanged and unquoted.
    EXPECT_EQ(session.markers[1][0].ToString(), "It's StdCost");
    EXPECT_EQ(session.markers[1][1].ToString(), "CurrentPeriod");
    // Unlike Connection(), GetProfileValue closes the connection it opened itself.
    EXPECT_TRUE(session.closed) << c.label << ": the value's connection is closed";
  }
}

TEST_F(DataSourceTest, GetProfileValuePassesDatabaseErrorsOnUnchanged) {
  // Only the Select fails; the isolation statement before it succeeds, which is why exactly one
  // session is expected.
  provider_->fail_on = "Select FValue";
  try {
    GetProfileValue(data_source_, "CurrentYear", "StdCost");
    FAIL();
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), -2147217900);
    EXPECT_EQ(e.Source(), "Recording");
  }
  ASSERT_EQ(provider_->sessions.size(), 1u);
  // The connection is closed on the error path as well.
  EXPECT_TRUE(provider_->sessions[0]->closed);
}

}  // namespace
}  // namespace r7m
