// The context property string parser: the edge cases callers meet in practice.
#include "src/context/cparse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/com/error.h"

namespace r7m {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// `label` tags failure messages; `expected` holds the pairs in parse order.
struct ParseCase {
  const char* label;
  const char* text;
  Pairs expected;
};

// Checks each case three ways: the parse succeeds, the pairs match, and PropsString returns the
// input unchanged.
TEST(CParseTest, ParsesEveryShapeOfPropertyString) {
  const ParseCase cases[] = {
      {"braced connection string keeps its own pairs",
       "ConnectString={Provider=SQLite;Data Source=a.db};DBMS Name=SQLite",
       {{"ConnectString", "Provider=SQLite;Data Source=a.db"}, {"DBMS Name", "SQLite"}}},
      {"spaces around keys, '=' and '{' go, inner spaces stay",
       "  UserName  =  li  ming  ;  ConnectString =   {  x=1  }  ",
       {{"UserName", "li  ming"}, {"ConnectString", "x=1"}}},
      {"only spaces are trimmed", "A=\t1 ;B= 2", {{"A", "\t1"}, {"B", "2"}}},
      {"a plain value may hold '='", "A=b=c;D=1", {{"A", "b=c"}, {"D", "1"}}},
      {"two semicolons glue ';' to the next key", "A=1;;B=2", {{"A", "1"}, {";B", "2"}}},
      {"a last pair without '=' has an empty value", "A=1;B", {{"A", "1"}, {"B", ""}}},
      {"a middle pair without '=' merges with the next", "A=1;B;C=2", {{"A", "1"}, {"B;C", "2"}}},
      {"an empty key ends parsing", "A=1;=x;B=2", {{"A", "1"}}},
      {"a blank key ends parsing too", "A=1;  =x;B=2", {{"A", "1"}}},
      {"empty text", "", {}},
      {"trailing separator", "A=1;", {{"A", "1"}}},
      {"unclosed brace runs to the end", "A={x;y=1", {{"A", "x;y=1"}}},
      {"text after '}' up to ';' is lost", "A={x}junk;B=2", {{"A", "x"}, {"B", "2"}}},
      {"an empty braced value", "A={};B=1", {{"A", ""}, {"B", "1"}}},
  };
  for (const ParseCase& c : cases) {
    // A fresh parser for each case, so no pairs carry over between cases.
    CParse parse;
    EXPECT_TRUE(parse.ParseString(c.text)) << c.label;
    EXPECT_EQ(parse.Pairs(), c.expected) << c.label;
    // PropsString gives back the raw text rather than rebuilding it from the pairs: for
    // "A={x}junk;B=2" the pairs drop "junk", but the string keeps it.
    EXPECT_EQ(parse.PropsString(), c.text) << c.label;
  }
}

TEST(CParseTest, KeysIgnoreLetterCaseForLookupAndUniqueness) {
  CParse parse;
  // The lowercase "language" and uppercase "DBMS NAME" keys must still be found by the accessors
  // and by GetProperty("Language").
  parse.ParseString("language=cht;DBMS NAME=SQLite");
  EXPECT_EQ(parse.LanguageID(), "cht");
  EXPECT_EQ(parse.ConDBMSName(), "SQLite");
  EXPECT_EQ(parse.GetProperty("Language"), "cht");

  // The pairs before the duplicate are kept; the error names the parser.
  CParse dup;
  try {
    // The third key repeats the second in a different letter case, which counts as a duplicate.
    dup.ParseString("UserName=a;LANGUAGE=chs;Language=en");
    FAIL() << "a key given twice must raise";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrDuplicateKey);
    EXPECT_EQ(e.Source(), "R7MStdCostPublic.CParse");
  }
  // UserName and LANGUAGE stay in the parser, so a raising parse is not rolled back.
  EXPECT_EQ(dup.Pairs().size(), 2u);
}

TEST(CParseTest, AccessorsAndTheirErrors) {
  CParse never_parsed;
  // Before any ParseString call, an accessor raises kErrObjectNotSet. After parsing, a missing key
  // raises kErrInvalidProcCall instead.
  try {
    never_parsed.ConStr();
    FAIL();
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrObjectNotSet);
  }

  CParse parse;
  parse.ParseString(
      "ConnectString={Provider=SQLite;Data Source=x.db};DBMS Version=3.40.1;UserName=admin;"
      "UserID= 16394 ;AcctType=gy");
  EXPECT_EQ(parse.ConStr(), "Provider=SQLite;Data Source=x.db");
  EXPECT_EQ(parse.ConDBMSVersion(), "3.40.1");
  EXPECT_EQ(parse.UserName(), "admin");
  // The blanks around " 16394 " are trimmed before the value is read as a number.
  EXPECT_EQ(parse.UserID(), 16394);
  EXPECT_TRUE(parse.IsIndustry());
  try {
    parse.LanguageID();
    FAIL() << "an absent key must raise";
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrInvalidProcCall);
    EXPECT_EQ(e.Source(), "R7MStdCostPublic.CParse");
  }

  // IsIndustry is true only when AcctType equals "GY" ignoring letter case; a longer value or an
  // empty one is false.
  struct {
    const char* acct_type;
    bool industry;
  } const industry_cases[] = {{"GY", true},   {"Gy", true}, {"gy", true},
                              {"GYX", false}, {"", false},  {"SY", false}};
  for (const auto& c : industry_cases) {
    CParse p;
    p.ParseString(std::string("AcctType=") + c.acct_type);
    EXPECT_EQ(p.IsIndustry(), c.industry) << c.acct_type;
  }

  CParse bad_id;
  // A non-numeric UserID parses without error and raises a type mismatch only when it is read.
  bad_id.ParseString("UserID=admin");
  try {
    bad_id.UserID();
    FAIL();
  } catch (const rt::ComError& e) {
    EXPECT_EQ(e.Number(), rt::kErrTypeMismatch);
    EXPECT_EQ(e.Source(), "R7MStdCostPublic.CParse");
  }
}

TEST(CParseTest, ASecondParseReplacesTheFirst) {
  CParse parse;
  parse.ParseString("LANGUAGE=en;UserName=a");
  // The second text replaces all pairs, so UserName from the first text is gone.
  parse.ParseString("LANGUAGE=cht");
  EXPECT_EQ(parse.LanguageID(), "cht");
  EXPECT_EQ(parse.PropsString(), "LANGUAGE=cht");
  EXPECT_THROW(parse.UserName(), rt::ComError);
}

}  // namespace
}  // namespace r7m
