// SQL types as the dialect engine reasons about them: what a column or expression
// holds, read from a T-SQL type name or from the declared type that a generator
// wrote for an engine. Thread safety: values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt::tsql {

enum class TypeKind {
  kUnknown,
  kInt,  // int, smallint, tinyint
  kBigInt,
  kBit,
  kDecimal,   // decimal, numeric (precision, scale)
  kMoney,     // money, smallmoney
  kFloat,     // float, real
  kText,      // char, varchar, nchar, nvarchar, text, ntext, uniqueidentifier
  kDateTime,  // datetime, smalldatetime, date, datetime2
  kBinary,
};

struct SqlType {
  TypeKind kind = TypeKind::kUnknown;
  int precision = 0;  // decimal precision or text length; 0 when not given (or max)
  int scale = 0;
  std::string name;  // the T-SQL name as written, upper case, without arguments

  bool IsNumeric() const {
    return kind == TypeKind::kInt || kind == TypeKind::kBigInt || kind == TypeKind::kBit ||
           kind == TypeKind::kDecimal || kind == TypeKind::kMoney || kind == TypeKind::kFloat;
  }
  bool IsExactNumeric() const { return kind == TypeKind::kDecimal || kind == TypeKind::kMoney; }
  bool IsWhole() const {
    return kind == TypeKind::kInt || kind == TypeKind::kBigInt || kind == TypeKind::kBit;
  }
};

// Reads a type name with optional arguments: "DECIMAL(23,10)", "nvarchar(max)",
// "int", and the engine declarations that generators write ("DECIMAL REAL(23,10)",
// "NVARCHAR(50)"). Unknown names give kUnknown.
SqlType ParseTypeName(std::string_view text);

// The kind of a bare T-SQL type name ("DECIMAL" -> kDecimal); kUnknown if not a type.
TypeKind KindOfTypeName(std::string_view name);

// The type of AVG of an argument of type `arg`, by SQL Server's rules: whole numbers
// average to int (bigint stays bigint), decimal(p,s) to decimal(38, max(s,6)), money to
// money, floats to float. kUnknown when the argument's type is not known (a generator's
// number of unknown exactness, named "NUMBER", counts as not known).
SqlType AverageType(const SqlType& arg);

}  // namespace rt::tsql
