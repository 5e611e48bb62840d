// The one check of caller-given names that are written into SQL text as they stand.
#include "src/toolkit/sql_identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace r7m::toolkit {
namespace {

struct NameCase {
  std::string name;
  bool column;  // accepted as a one-part column name
  bool table;   // accepted as a table name
};

TEST(SqlIdentifierTest, AcceptsTheFormsSqlServerReadsAsOneNameAndNothingElse) {
  const std::string n128(128, 'a');
  const std::string n129(129, 'a');
  const NameCase cases[] = {
      // Regular identifiers.
      {"FCode", true, true},
      {"_x1", true, true},
      {"t_K@1$#", true, true},
      {n128, true, true},
      {n129, false, false},
      {"1x", false, false},
      {"@var", false, false},
      {"$x", false, false},
      {"", false, false},
      // Delimited identifiers; a closing delimiter inside is doubled.
      {"[FCode]", true, true},
      {"[Order Details]", true, true},
      {"[a]]b]", true, true},
      {"[a]b]", false, false},
      {"[a]]]", true, true},
      {"[a", false, false},
      {"[]", false, false},
      {"[" + n128 + "]", true, true},
      {"[" + n129 + "]", false, false},
      // A doubled "]" is one character of the name: 64 + 64 and 65 + 64.
      {"[" + std::string(64, 'a') + std::string(128, ']') + "]", true, true},
      {"[" + std::string(65, 'a') + std::string(128, ']') + "]", false, false},
      {"[名称]", true, true},
      {"[" + std::string(128, 'x').replace(0, 3, "名") + "]", true, true},  // 126 chars
      {"[a\nb]", false, false},
      {std::string("[a\xff]"), false, false},
      {"\"FCode\"", true, true},
      {"\"a\"\"b\"", true, true},
      {"\"a\"b\"", false, false},
      {"[x]; DROP TABLE t", false, false},
      {"\"x\" --", false, false},
      // Multi-part names are tables only, up to four parts.
      {"dbo.t_K", false, true},
      {"[dbo].[t_K]", false, true},
      {"srv.db.dbo.t_K", false, true},
      {"a.b.c.d.e", false, false},
      {"dbo..t_K", false, false},
      {"dbo.", false, false},
      {".t_K", false, false},
      {"dbo . t_K", false, false},
      {"dbo.[" + n128 + "]", false, true},
      // Temporary tables, one part.
      {"#temp", false, true},
      {"##temp", false, true},
      {"#", false, false},
      {"###t", false, false},
      {"#" + std::string(127, 't'), false, true},
      {"#" + n128, false, false},
      {"dbo.#temp", false, false},
      // Anything that could end the name and carry more.
      {"t_K; DROP TABLE t", false, false},
      {"t_K--", false, false},
      {"t_K/*", false, false},
      {"t_K'", false, false},
      {"t K", false, false},
      {"t_K ", false, false},
      {std::string("t\0K", 3), false, false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSqlName(c.name, SqlNameKind::kColumn), c.column);
    EXPECT_EQ(IsSqlName(c.name, SqlNameKind::kTable), c.table);
  }
}

}  // namespace
}  // namespace r7m::toolkit
