/*
 * Tests how connection strings are read and how Connection opens them. Keys are matched without
 * regard to case, quoted and braced values are unwrapped, and passwords are masked. An unknown
 * provider or an unclosed value is refused, with the password kept out of the message and the
 * connection left closed. A provider registered again by name serves the next open. On SQLite, an
 * open connection reports its provider properties and refuses statements once closed.
 */
#include <gtest/gtest.h>

#include "runtime/data/ado.h"
#include "runtime/data/connection_string.h"
#include "runtime/data/provider.h"
#include "tests/data/test_db.h"

namespace rt::data {
namespace {

using testing_support::TempDatabase;

TEST(ConnectionStringTest, ReadsKeysWithoutRegardToCaseAndQuotedValues) {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  // Spaces around keys and values are trimmed. Quotes and braces protect semicolons and equals
  // signs. A doubled quote or a doubled } stands for one, so {a;b}}c} gives a;b}c. Empty pairs are
  // skipped, and for a repeated key the last value wins.
  const Case cases[] = {
      {"Provider=SQLite;Data Source=a.db", "data source", "a.db"},
      {"provider = SQLite ; DATA SOURCE = a b.db ", "Data Source", "a b.db"},
      {"Provider=SQLite;Data Source=\"x;y=z.db\";Mode=1", "Data Source", "x;y=z.db"},
      {"Provider=SQLite;Data Source='it''s.db'", "Data Source", "it's.db"},
      {"Driver={SQL Server};Server={a;b}}c}", "Server", "a;b}c"},
      {"Provider=SQLite;;Data Source=a.db;", "Data Source", "a.db"},
      {"Provider=One;Provider=Two", "Provider", "Two"},
  };
  for (const auto& c : cases) {
    auto cs = ConnectionString::Parse(c.text);
    ASSERT_TRUE(cs.Get(c.key).has_value()) << c.text;
    EXPECT_EQ(*cs.Get(c.key), c.expected) << c.text;
  }
  EXPECT_FALSE(ConnectionString::Parse("Provider=SQLite").Get("Data Source").has_value());
}

TEST(ConnectionStringTest, RedactsPasswords) {
  // The whole password value is masked, including a braced one that holds a semicolon, and the
  // other pairs stay unchanged.
  EXPECT_EQ(RedactConnectionString("Driver=x;UID=sa;PWD=secret;Server=s"),
            "Driver=x;UID=sa;PWD=***;Server=s");
  EXPECT_EQ(RedactConnectionString("password={se;cret};x=1"), "password=***;x=1");
}

TEST(ConnectionTest, UnknownProviderRaises3706WithoutThePassword) {
  auto c = Connection::Create();
  try {
    c->Open("Provider=NoSuch;Data Source=x;Password=topsecret");
    FAIL() << "expected an error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 3706);
    EXPECT_EQ(e.Description(), "Provider cannot be found. It may not be properly installed.");
    // The connection text never appears in the message, so the password does not leak through it.
    EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
  }
  EXPECT_EQ(c->State(), kStateClosed);
}

// Opens remember the provider they found; registering another under the same name
// (a test's recording wrapper, a plug-in loaded later) takes effect at the next open.
TEST(ConnectionTest, AProviderRegisteredAgainServesTheNextOpen) {
  // Refusing always throws its own text, so the description shows which registration served the
  // open.
  struct Refusing : Provider {
    std::string says;
    explicit Refusing(std::string s) : says(std::move(s)) {}
    std::unique_ptr<Session> Open(const ConnectionString&, const std::string&,
                                  const std::string&) override {
      throw ComError(3709, "Refusing", says);
    }
  };
  auto opening_says = [] {
    try {
      Connection::Create()->Open("Provider=ReRegistered;Data Source=x");
    } catch (const ComError& e) {
      return e.Description();
    }
    return std::string("opened");
  };
  RegisterProvider("ReRegistered", std::make_shared<Refusing>("first"));
  EXPECT_EQ(opening_says(), "first");
  EXPECT_EQ(opening_says(), "first");
  // Registering under a name that differs only in case replaces the earlier provider, and
  // FindProvider ignores case when it looks the name up.
  RegisterProvider("reregistered", std::make_shared<Refusing>("second"));
  EXPECT_EQ(opening_says(), "second");
  EXPECT_EQ(FindProvider("REREGISTERED"), FindProvider("ReRegistered"));
}

// A value whose quote or brace is never closed (a cut text, or a braced driver name
// inside a braced context value, whose "}" ends the context value early) is refused:
// the pairs that remain would connect somewhere the writer did not mean.
TEST(ConnectionTest, AConnectionStringWithAnUnclosedValueIsRefused) {
  TempDatabase db;
  const std::string folder = std::filesystem::path(db.Path()).parent_path().string();
  // Each text leaves a quote or brace unclosed; in the last one the braced value would swallow the
  // Password pair.
  const std::string texts[] = {
      "Provider=SQLite;Data Source='" + folder + "/cut.db",
      "Provider=SQLite;Data Source=\"" + folder + "/cut.db",
      "Provider=MSDASQL;Driver={PostgreSQL Unicode",
      "Provider=SQLite;Data Source={" + folder + "/cut.db;Password=topsecret",
  };
  for (const std::string& text : texts) {
    EXPECT_TRUE(ConnectionString::Parse(text).Malformed()) << text;
    auto c = Connection::Create();
    try {
      c->Open(text);
      FAIL() << "opened " << text;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040E73)) << text;
      EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
    }
    EXPECT_EQ(c->State(), kStateClosed);
  }
  // No file appears, so each text was refused before the provider ever touched the path.
  EXPECT_FALSE(std::filesystem::exists(folder + "/cut.db"));
  // A quoted value that is closed may hold a semicolon and is not malformed.
  EXPECT_FALSE(ConnectionString::Parse("Provider=SQLite;Data Source='a;b.db'").Malformed());
}

TEST(ConnectionTest, OpensRunsAndReportsProviderProperties) {
  TempDatabase db;
  auto c = db.Open();
  EXPECT_EQ(c->State(), kStateOpen);
  auto props = c->GetProperties();
  // The properties are refreshed from the open session before they are read.
  props->Refresh();
  EXPECT_EQ(props->Item(Variant("DBMS Name"))->Value().ToString(), "SQLite");
  EXPECT_FALSE(props->Item(Variant("dbms version"))->Value().ToString().empty());
  for (const char* name :
       {"Multiple Results", "Like Escape Clause", "Integrity Enhancement Facility",
        "Numeric Functions", "String Functions", "System Functions", "Time/Date Functions"}) {
    EXPECT_NO_THROW(props->Item(Variant(name))) << name;
  }
  EXPECT_EQ(props->Item(Variant("Like Escape Clause"))->Value().ToString(), "Y");
  // An unknown property name raises instead of returning an empty item.
  EXPECT_THROW(props->Item(Variant("No Such Property")), ComError);
  c->Close();
  EXPECT_EQ(c->State(), kStateClosed);
  // Once the connection is closed, Execute raises instead of reopening.
  EXPECT_THROW(c->Execute("SELECT 1"), ComError);
}

}  // namespace
}  // namespace rt::data
