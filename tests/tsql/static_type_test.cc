// The static types that the generators give expressions: they decide the columns of
// SELECT INTO and the scale to which decimal results are rounded when read, so they
// follow SQL Server's rules for the result type of each expression, the same on every
// engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/tsql/generator.h"
#include "runtime/tsql/parser.h"
#include "runtime/tsql/postgres_generator.h"
#include "runtime/tsql/types.h"

namespace rt::tsql {
namespace {

struct TypeCase {
  const char* expr;
  TypeKind kind;
  int precision;  // checked for decimals only
  int scale;
};

// The variables in scope: @d DECIMAL(23,10), @m MONEY, @i INT, @b BIGINT, @f FLOAT,
// @t NVARCHAR(20), @dt DATETIME, @n NUMERIC (that is, DECIMAL(18,0)).
VariableTypes Vars() {
  return {{"@d", ParseTypeName("DECIMAL(23,10)")},
          {"@m", ParseTypeName("MONEY")},
          {"@i", ParseTypeName("INT")},
          {"@b", ParseTypeName("BIGINT")},
          {"@f", ParseTypeName("FLOAT")},
          {"@t", ParseTypeName("NVARCHAR(20)")},
          {"@dt", ParseTypeName("DATETIME")},
          {"@n", ParseTypeName("NUMERIC")}};
}

SqlType TypeOf(Generator& g, const std::string& expr) {
  auto batch = ParseBatch("SELECT " + expr);
  return g.StaticType(*batch->statements[0]->select->cores[0].items[0].expr, Vars());
}

template <size_t N>
void ExpectTypes(const TypeCase (&cases)[N]) {
  std::unique_ptr<Generator> generators[] = {MakeSqliteGenerator(), MakePostgresGenerator()};
  for (auto& g : generators) {
    for (const auto& c : cases) {
      SqlType t = TypeOf(*g, c.expr);
      EXPECT_EQ(t.kind, c.kind) << c.expr << " on " << g->EngineName();
      if (c.kind != TypeKind::kDecimal) continue;
      EXPECT_EQ(t.precision, c.precision) << c.expr << " on " << g->EngineName();
      EXPECT_EQ(t.scale, c.scale) << c.expr << " on " << g->EngineName();
    }
  }
}

TEST(StaticTypeTest, DecimalArithmeticHasSqlServersPrecisionAndScale) {
  const TypeCase cases[] = {
      // literals: digits without leading zeros; an integer past INT's range is a decimal
      {"2147483647", TypeKind::kInt, 0, 0},
      {"2147483648", TypeKind::kDecimal, 10, 0},
      {"12345678901234567890", TypeKind::kDecimal, 20, 0},
      {"1e3", TypeKind::kFloat, 0, 0},
      {"0.5", TypeKind::kDecimal, 1, 1},
      {"1.25", TypeKind::kDecimal, 3, 2},
      {"0.05", TypeKind::kDecimal, 2, 2},
      // * : p1+p2+1, s1+s2
      {"0.5 * 0.5", TypeKind::kDecimal, 3, 2},
      {"1.5 * 1.25", TypeKind::kDecimal, 6, 3},
      {"@d * 2", TypeKind::kDecimal, 34, 10},
      // + and - : max(p1-s1, p2-s2) + max(s1,s2) + 1
      {"1.5 + 1.25", TypeKind::kDecimal, 4, 2},
      {"@d - @i", TypeKind::kDecimal, 24, 10},
      // / : s = max(6, s1+p2+1), p = p1-s1+s2+s
      {"1.0 / 3", TypeKind::kDecimal, 13, 12},
      {"10 / 4.0", TypeKind::kDecimal, 17, 6},
      {"@d / @i", TypeKind::kDecimal, 34, 21},
      // past 38 digits the integral part stays and the scale gives way, not below 6
      {"@d * @d", TypeKind::kDecimal, 38, 11},
      {"@d / @d", TypeKind::kDecimal, 38, 15},
      {"@d * @d * @d", TypeKind::kDecimal, 38, 6},
      // money and whole operands
      {"@d * @m", TypeKind::kDecimal, 38, 9},
      {"@n + 0.5", TypeKind::kDecimal, 20, 1},
      {"@d * @b", TypeKind::kDecimal, 38, 6},
      {"@m * 2", TypeKind::kMoney, 0, 0},
      {"@m + @m", TypeKind::kMoney, 0, 0},
      // float wins; whole numbers stay whole
      {"@d * @f", TypeKind::kFloat, 0, 0},
      {"@i * @b", TypeKind::kBigInt, 0, 0},
      {"7 / 2", TypeKind::kInt, 0, 0},
  };
  ExpectTypes(cases);
}

TEST(StaticTypeTest, IsNullCoalesceAndCaseTakeTheTypeSqlServerGives) {
  const TypeCase cases[] = {
      // ISNULL: its first argument's type, unknown for a column
      {"ISNULL(FQty, 0)", TypeKind::kUnknown, 0, 0},
      {"ISNULL(@i, 2.5)", TypeKind::kInt, 0, 0},
      {"ISNULL(@d, 0)", TypeKind::kDecimal, 23, 10},
      {"ISNULL(NULL, 5)", TypeKind::kInt, 0, 0},
      // COALESCE and CASE: unknown when a branch is, else the highest type
      {"COALESCE(FQty, 0)", TypeKind::kUnknown, 0, 0},
      {"COALESCE(0, FQty)", TypeKind::kUnknown, 0, 0},
      {"COALESCE(@i, 2.5)", TypeKind::kDecimal, 11, 1},
      {"COALESCE(NULL, @i, @b)", TypeKind::kBigInt, 0, 0},
      {"COALESCE(@m, 1)", TypeKind::kMoney, 0, 0},
      {"COALESCE(@d, 1.5, @f)", TypeKind::kFloat, 0, 0},
      {"COALESCE(FQty, 2.5)", TypeKind::kFloat, 0, 0},  // not whole, scale unknown
      {"CASE WHEN FID = 1 THEN FDate ELSE @dt END", TypeKind::kDateTime, 0, 0},
      {"CASE WHEN FID = 1 THEN FQty ELSE 0 END", TypeKind::kUnknown, 0, 0},
      {"CASE WHEN FID = 1 THEN 0 ELSE FQty END", TypeKind::kUnknown, 0, 0},
      {"CASE WHEN FID = 1 THEN 3 ELSE 0.5 END", TypeKind::kDecimal, 11, 1},
      {"CASE WHEN FID = 1 THEN @d WHEN FID = 2 THEN 1.123456789012 END", TypeKind::kDecimal, 25,
       12},
      {"CASE WHEN FID = 1 THEN 'a' ELSE @t END", TypeKind::kText, 0, 0},
      {"CASE WHEN FID = 1 THEN @dt ELSE NULL END", TypeKind::kDateTime, 0, 0},
  };
  ExpectTypes(cases);
}

TEST(StaticTypeTest, AvgTakesTheTypeSqlServerGivesIt) {
  const TypeCase cases[] = {
      // whole numbers average to their own whole type
      {"AVG(@i)", TypeKind::kInt, 0, 0},
      {"AVG(@b)", TypeKind::kBigInt, 0, 0},
      {"AVG(CAST(FQty AS SMALLINT))", TypeKind::kInt, 0, 0},
      // decimal(p,s): decimal(38, max(s,6))
      {"AVG(@d)", TypeKind::kDecimal, 38, 10},
      {"AVG(@n)", TypeKind::kDecimal, 38, 6},
      {"AVG(CAST(FQty AS DECIMAL(10,2)))", TypeKind::kDecimal, 38, 6},
      // money stays money, floats float; a column's type is not known
      {"AVG(@m)", TypeKind::kMoney, 0, 0},
      {"AVG(@f)", TypeKind::kFloat, 0, 0},
      {"AVG(FQty)", TypeKind::kFloat, 0, 0},
  };
  ExpectTypes(cases);
}

}  // namespace
}  // namespace rt::tsql
