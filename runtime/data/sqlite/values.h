// Conversions between the automation world's Variants and the values SQLite stores,
// led by the declared type of the column (or the type the dialect engine inferred
// for an expression): decimals come back as Decimal, money as Currency, dates as
// Date, whole numbers as Long (Double beyond 32 bits), texts as String.
#pragma once

#include <string>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/tsql/backend.h"
#include "runtime/tsql/types.h"

namespace rt::data::sqlite {

// The value to bind for a Variant: dates become canonical text, Decimal and Currency
// integers when whole, doubles up to 15 significant digits and their text beyond,
// Booleans 1 or 0.
tsql::Value ToEngineValue(const Variant& v);

// The Variant of a stored value in a column of the given type. A decimal column's text
// is its Decimal at the column's scale; where the type is unknown, a text in the form
// SQLite and the decimal functions write numbers in is that number.
Variant ToVariant(const tsql::Value& v, const tsql::SqlType& type);

// The ADO description of a column of the given type; `sample` (the first non-null
// value) decides when the type is unknown.
ColumnInfo DescribeColumn(const std::string& name, const tsql::SqlType& type,
                          const tsql::Value* sample);

}  // namespace rt::data::sqlite
