/*
 * Checks how Dsn splits a connect text into keys and values, how it looks keys up, and which texts
 * or missing values it refuses with a ComError.
 */
#include "suite/components/dsn.h"

#include <gtest/gtest.h>

#include "runtime/com/error.h"

namespace suite {
namespace {

TEST(DsnTest, ReadsKeysAsTheLibrarysParserDoes) {
  // Spaces around keys and values are trimmed but the space inside a value stays, a braced value
  // keeps its semicolons while the text after the closing brace is dropped, and a key with no '='
  // counts as present with an empty value.
  Dsn dsn(
      " ConnectString = {Provider=SQLite;Data Source=/tmp/a.db} tail ;LANGUAGE= cht ;"
      "UserName=王 五;Empty=;Last");
  EXPECT_EQ(dsn.Find("connectstring"), "Provider=SQLite;Data Source=/tmp/a.db");
  EXPECT_EQ(dsn.Find("Language"), "cht");
  EXPECT_EQ(dsn.Find("USERNAME"), "王 五");
  EXPECT_EQ(dsn.Find("Empty"), "");
  EXPECT_EQ(dsn.Find("Last"), "");
  EXPECT_EQ(dsn.Find("Missing"), std::nullopt);

  // An empty key ends the string; a brace without its end runs to the end.
  EXPECT_EQ(Dsn("A=1;=2;B=3").Find("B"), std::nullopt);
  EXPECT_EQ(Dsn("A={x;y=z").Find("A"), "x;y=z");
  // An empty text gives no pairs at all.
  EXPECT_TRUE(Dsn("").Pairs().empty());
}

TEST(DsnTest, RefusesRepeatedKeysAndMissingValues) {
  try {
    // Keys that differ only in letter case count as the same key, so the constructor raises.
    Dsn("UserID=1;userid=2");
    FAIL() << "no error";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrDuplicateKey);
  }
  // Require raises on an empty value with the caller's source, and its description must not repeat
  // the text's other values, such as the password.
  Dsn dsn("ConnectString=;Password=secret");
  try {
    dsn.Require("ConnectString", "src");
    FAIL() << "no error";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    EXPECT_EQ(e.Source(), "src");
    EXPECT_EQ(e.Description().find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace suite
