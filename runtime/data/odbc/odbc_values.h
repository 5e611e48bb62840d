// Conversions between the automation world's Variants, the dialect engine's values
// and what crosses ODBC. Exact numerics travel as text, so a DECIMAL(23,10) arrives
// as a Decimal with every digit; dates as 'YYYY-MM-DD HH:MM:SS[.fff]'.
// Thread safety: pure functions.
#pragma once

#include <string>

#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/data/odbc/odbc_api.h"
#include "runtime/tsql/backend.h"
#include "runtime/tsql/types.h"

namespace rt::data::odbc {

// A Variant as a bound ODBC parameter (for statements sent unchanged).
BoundValue ToBound(const Variant& v);
// The ADO type of a procedure argument decides how an output value is bound and read.
BoundValue ToBoundOfType(const Variant& v, int32_t ado_type, int32_t size);
// The Variant of a received output value.
Variant FromBound(const BoundValue& v, int32_t ado_type);

// A fetched cell as a Variant, from its column's SQL type.
Variant CellToVariant(const Cell& cell, const OdbcColumn& column);
// The ADO description of a fetched column.
ColumnInfo DescribeOdbcColumn(const OdbcColumn& column);

// A fetched cell as the dialect engine's value: whole numbers as integers, floats as
// doubles, exact numerics as their text, dates as canonical text.
tsql::Value CellToValue(const Cell& cell, const OdbcColumn& column);
// The T-SQL declared type of a fetched column ("DECIMAL(23,10)", "NVARCHAR(50)"...).
std::string DeclaredTypeOf(const OdbcColumn& column);

// A Variant as a value for the dialect engine (bound "?" markers).
tsql::Value ToEngineValue(const Variant& v);
// The Variant of an engine value in a column of the given type: decimal texts become
// Decimals digit for digit.
Variant EngineValueToVariant(const tsql::Value& v, const tsql::SqlType& type);
// The ADO description of a column of the given type; `sample` decides when unknown.
ColumnInfo DescribeTypedColumn(const std::string& name, const tsql::SqlType& type,
                               const tsql::Value* sample);

}  // namespace rt::data::odbc
