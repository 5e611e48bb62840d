/*
 * Converts values between the automation Variant, the BoundValue form sent through ODBC, the text
 * cells fetched from result sets and the interpreter's tsql::Value, and describes columns for both
 * paths. Parameters go from Variant through ToBound or ToBoundOfType into a BoundValue, and output
 * values come back through FromBound. Fetched cells become Variants through CellToVariant or
 * engine values through CellToValue, while DescribeOdbcColumn and DeclaredTypeOf give their
 * metadata. Engine values cross through ToEngineValue and EngineValueToVariant and are described
 * by DescribeTypedColumn. Dates travel as canonical text to the millisecond, and exact numerics as
 * decimal text or Decimal.
 */
#include "runtime/data/odbc/odbc_values.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "runtime/com/decimal.h"
#include "runtime/tsql/values.h"

namespace rt::data::odbc {

using tsql::TypeKind;

namespace {

// A Date to the millisecond, as a datetime column keeps it.
std::string CanonicalDateOfSerial(double serial) {
  // SplitDate breaks the serial into calendar and clock parts down to the millisecond, and
  // CanonicalDateText formats those parts.
  tsql::DateParts p;
  SplitDate(serial, &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second, &p.millisecond);
  return tsql::CanonicalDateText(p);
}

// A decimal text as a Decimal; a text with more places than a Decimal holds is
// rounded to 28 places first.
Variant DecimalOfText(const std::string& text) {
  // Tries each step in turn: an exact Decimal parse, then the text cut to one place past kMaxScale
  // and rounded back, then ParseNumber, and finally the text itself as a string Variant.
  if (auto d = Decimal::Parse(text)) return Variant(*d);
  size_t dot = text.find('.');
  // Applies only when a dot is present and more places follow it than kMaxScale; with 30 places
  // the text is cut to kMaxScale plus one places, then rounded once.
  if (dot != std::string::npos && text.size() - dot - 1 > static_cast<size_t>(Decimal::kMaxScale)) {
    if (auto d = Decimal::Parse(text.substr(0, dot + 1 + Decimal::kMaxScale + 1)))
      return Variant(d->Round(Decimal::kMaxScale));
  }
  if (auto v = ParseNumber(text)) return Variant(*v);
  return Variant(text);
}

int64_t ParseInt(const std::string& text) {
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars does not skip a leading space or '+', so such text falls back to strtod, whose
  // result is truncated toward zero; strtod gives 0 for text it cannot read.
  if (r.ec != std::errc()) return static_cast<int64_t>(std::strtod(text.c_str(), nullptr));
  return v;
}

Variant DateOfText(const std::string& text) {
  // Text ParseDate cannot read comes back unchanged as a string Variant, not an error.
  if (auto serial = ParseDate(text)) return Variant::Date(*serial);
  return Variant(text);
}

}  // namespace

// Booleans bind as integers 1 or 0, Currency and Decimal as decimal text and Dates as canonical
// text; Empty and Null become the null kind, and every other type, strings included, goes through
// ToString.
BoundValue ToBound(const Variant& v) {
  BoundValue b;
  switch (v.Type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      b.kind = BoundValue::Kind::kNull;
      break;
    case VarType::kBoolean:
      b.kind = BoundValue::Kind::kInteger;
      b.integer = v.ToBool() ? 1 : 0;
      break;
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kByte:
      b.kind = BoundValue::Kind::kInteger;
      b.integer = v.ToLong();
      break;
    case VarType::kDouble:
      b.kind = BoundValue::Kind::kFloat;
      b.real = v.ToDouble();
      break;
    case VarType::kCurrency:
    case VarType::kDecimal:
      b.kind = BoundValue::Kind::kDecimalText;
      b.text = v.ToDecimal().ToString();
      break;
    case VarType::kDate:
      b.kind = BoundValue::Kind::kDateTime;
      b.text = CanonicalDateOfSerial(v.ToDateSerial());
      break;
    case VarType::kBytes:
      b.kind = BoundValue::Kind::kBinary;
      b.bytes = v.Bytes();
      break;
    default:
      b.kind = BoundValue::Kind::kText;
      b.text = v.ToString();
      break;
  }
  return b;
}

BoundValue ToBoundOfType(const Variant& v, int32_t ado_type, int32_t size) {
  // Starts from ToBound's kind, then forces the kind the ADO type asks for, converting again from
  // the Variant when the kinds differ.
  BoundValue b = ToBound(v);
  bool is_null = b.kind == BoundValue::Kind::kNull;
  switch (ado_type) {
    case kAdInteger:
    case kAdSmallInt:
    case kAdTinyInt:
    case kAdUnsignedTinyInt:
    case kAdBigInt:
    case kAdBoolean:
      // A value that did not bind as an integer goes through a double and is truncated, so a
      // Double 2.9 binds as 2.
      if (!is_null && b.kind != BoundValue::Kind::kInteger) {
        b.integer = static_cast<int64_t>(v.ToDouble());
      }
      b.kind = BoundValue::Kind::kInteger;
      break;
    case kAdDouble:
    case kAdSingle:
      if (!is_null) b.real = v.ToDouble();
      b.kind = BoundValue::Kind::kFloat;
      break;
    case kAdDecimal:
    case kAdNumeric:
    case kAdCurrency:
      if (!is_null) b.text = v.ToDecimal().ToString();
      b.kind = BoundValue::Kind::kDecimalText;
      break;
    case kAdDate:
    case kAdDBDate:
    case kAdDBTimeStamp:
      if (!is_null) b.text = CanonicalDateOfSerial(v.ToDateSerial());
      b.kind = BoundValue::Kind::kDateTime;
      break;
    default:
      // Any other ADO type binds as text, with an output size of size, or 4000 when size is zero
      // or negative.
      if (!is_null && b.kind != BoundValue::Kind::kText) b.text = v.ToString();
      b.kind = BoundValue::Kind::kText;
      b.out_size = size > 0 ? size : 4000;
      break;
  }
  // A null of a typed parameter keeps its type; the indicator says null.
  if (is_null && b.kind != BoundValue::Kind::kText) b.null = true;
  // A null of text kind turns into the plain null kind and carries no type.
  if (is_null && b.kind == BoundValue::Kind::kText) b.kind = BoundValue::Kind::kNull;
  return b;
}

// An integer becomes a Boolean only for adBoolean; decimal and date text go back through
// DecimalOfText and DateOfText, each of which can fall back to a string.
Variant FromBound(const BoundValue& v, int32_t ado_type) {
  switch (v.kind) {
    case BoundValue::Kind::kNull:
      return Variant::Null();
    case BoundValue::Kind::kInteger:
      if (ado_type == kAdBoolean) return Variant(v.integer != 0);
      return Variant::FromInt64(v.integer);
    case BoundValue::Kind::kFloat:
      return Variant(v.real);
    case BoundValue::Kind::kDecimalText:
      return DecimalOfText(v.text);
    case BoundValue::Kind::kDateTime:
      return DateOfText(v.text);
    case BoundValue::Kind::kBinary:
      return Variant(v.bytes);
    case BoundValue::Kind::kText:
      return Variant(v.text);
  }
  return Variant();
}

// Cells arrive as text, or bytes for binary, so each kind parses the text: a bit is true only for
// "1", "true" or "t", and a float goes through strtod.
Variant CellToVariant(const Cell& cell, const OdbcColumn& column) {
  if (cell.null) return Variant::Null();
  switch (column.kind) {
    case CellKind::kInteger:
      return Variant::FromInt64(ParseInt(cell.text));
    case CellKind::kBit:
      return Variant(cell.text == "1" || cell.text == "true" || cell.text == "t");
    case CellKind::kFloat:
      return Variant(std::strtod(cell.text.c_str(), nullptr));
    case CellKind::kExactNumeric:
      // Money is recognized by shape alone, four digits of scale with size 19 or 10; other exact
      // numerics, and money text Decimal::Parse rejects, go through DecimalOfText.
      if (column.digits == 4 && (column.size == 19 || column.size == 10)) {
        // SQL Server's money: the automation world's Currency.
        if (auto d = Decimal::Parse(cell.text)) return Variant::Currency(tsql::MoneyOf(*d));
      }
      return DecimalOfText(cell.text);
    case CellKind::kDateTime:
      return DateOfText(cell.text);
    case CellKind::kBinary:
      return Variant(cell.bytes);
    case CellKind::kText:
      return Variant(cell.text);
  }
  return Variant();
}

// Integer columns other than BIGINT and SMALLINT map to adInteger with size 4; binary and text
// sizes are clamped so they fit an int32.
ColumnInfo DescribeOdbcColumn(const OdbcColumn& column) {
  ColumnInfo c;
  c.name = column.name;
  switch (column.kind) {
    case CellKind::kInteger:
      c.type = column.sql_type == SQL_BIGINT     ? kAdBigInt
               : column.sql_type == SQL_SMALLINT ? kAdSmallInt
                                                 : kAdInteger;
      c.defined_size = column.sql_type == SQL_BIGINT ? 8 : 4;
      break;
    case CellKind::kBit:
      c.type = kAdBoolean;
      c.defined_size = 2;
      break;
    case CellKind::kFloat:
      c.type = kAdDouble;
      c.defined_size = 8;
      c.precision = 15;
      break;
    case CellKind::kExactNumeric:
      c.type = kAdNumeric;
      c.defined_size = 19;
      // Precision comes from the column size and scale from its digits, while the defined size
      // stays 19 whatever the precision.
      c.precision = static_cast<int32_t>(column.size);
      c.numeric_scale = column.digits;
      break;
    case CellKind::kDateTime:
      c.type = kAdDBTimeStamp;
      c.defined_size = 16;
      break;
    case CellKind::kBinary:
      c.type = kAdVarBinary;
      c.defined_size = static_cast<int32_t>(std::min<uint64_t>(column.size, 2147483647));
      break;
    case CellKind::kText:
      c.type = kAdVarWChar;
      c.defined_size = static_cast<int32_t>(std::min<uint64_t>(column.size, 1073741823));
      break;
  }
  return c;
}

// Parses as CellToVariant does but into an engine value: bits become integer 0 or 1, and money
// stays an exact Decimal rather than a Currency.
tsql::Value CellToValue(const Cell& cell, const OdbcColumn& column) {
  if (cell.null) return std::monostate{};
  switch (column.kind) {
    case CellKind::kInteger:
      return ParseInt(cell.text);
    case CellKind::kBit:
      return static_cast<int64_t>(cell.text == "1" || cell.text == "true" || cell.text == "t");
    case CellKind::kFloat:
      return std::strtod(cell.text.c_str(), nullptr);
    case CellKind::kDateTime: {
      // Date text is normalized by CanonicalDate; text it cannot read stays as it came.
      auto canonical = tsql::CanonicalDate(cell.text);
      return canonical ? *canonical : cell.text;
    }
    case CellKind::kBinary:
      return cell.bytes;
    case CellKind::kExactNumeric: {
      // Exact numerics stay exact in the interpreter's variables and parameters.
      Variant d = DecimalOfText(cell.text);
      if (d.Type() == VarType::kDecimal) return d.ToDecimal();
      // When DecimalOfText gives anything but a Decimal, the raw text is kept rather than a
      // double.
      return cell.text;
    }
    case CellKind::kText:
      return cell.text;
  }
  return std::monostate{};
}

// For example, an exact numeric of size 10 with 2 digits gives "DECIMAL(10,2)", and text of size 0
// or over 4000 gives a bare "NVARCHAR".
std::string DeclaredTypeOf(const OdbcColumn& column) {
  switch (column.kind) {
    case CellKind::kInteger:
      return column.sql_type == SQL_BIGINT     ? "BIGINT"
             : column.sql_type == SQL_SMALLINT ? "SMALLINT"
                                               : "INT";
    case CellKind::kBit:
      return "BIT";
    case CellKind::kFloat:
      return column.sql_type == SQL_REAL ? "REAL" : "FLOAT";
    case CellKind::kExactNumeric:
      return "DECIMAL(" + std::to_string(column.size) + "," + std::to_string(column.digits) + ")";
    case CellKind::kDateTime:
      return "DATETIME";
    case CellKind::kBinary:
      return "VARBINARY";
    case CellKind::kText:
      return column.size > 0 && column.size <= 4000
                 ? "NVARCHAR(" + std::to_string(column.size) + ")"
                 : "NVARCHAR";
  }
  return "";
}

tsql::Value ToEngineValue(const Variant& v) {
  switch (v.Type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return std::monostate{};
    case VarType::kBoolean:
      return static_cast<int64_t>(v.ToBool() ? 1 : 0);
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kByte:
      return static_cast<int64_t>(v.ToLong());
    case VarType::kDouble:
      return v.ToDouble();
    case VarType::kCurrency:
    case VarType::kDecimal: {
      Decimal d = v.ToDecimal();
      // Only a decimal with scale 0 and a mantissa strictly inside plus or minus 2^62 becomes an
      // int64, so 42 at scale 0 gives 42, while any decimal with places stays a Decimal.
      if (d.Scale() == 0 && d.Mantissa() < (static_cast<__int128>(1) << 62) &&
          d.Mantissa() > -(static_cast<__int128>(1) << 62)) {
        return static_cast<int64_t>(d.Mantissa());
      }
      // Every digit: the engine gets the decimal as a numeric literal.
      return d;
    }
    case VarType::kDate:
      return CanonicalDateOfSerial(v.ToDateSerial());
    case VarType::kString:
      return v.ToString();
    case VarType::kBytes:
      return v.Bytes();
    default:
      return v.ToString();
  }
}

// Switches on the variant's index: 0 null, 1 int64, 2 double, 3 string, 4 bytes, and any other
// index is read as a Decimal; the SqlType then picks the Variant type.
Variant EngineValueToVariant(const tsql::Value& v, const tsql::SqlType& type) {
  switch (v.index()) {
    case 0:
      return Variant::Null();
    case 1: {
      int64_t i = std::get<int64_t>(v);
      switch (type.kind) {
        case TypeKind::kDecimal:
          return Variant(Decimal::FromInt(i));
        case TypeKind::kMoney:
          return Variant::Currency(tsql::MoneyOf(i));
        case TypeKind::kBit:
          return Variant(i != 0);
        case TypeKind::kFloat:
          return Variant(static_cast<double>(i));
        case TypeKind::kText:
          return Variant(std::to_string(i));
        default:
          return Variant::FromInt64(i);
      }
    }
    case 2: {
      double d = std::get<double>(v);
      if (type.kind == TypeKind::kText) return Variant(DoubleToText(d));
      if (type.kind == TypeKind::kDecimal) return Variant(Decimal::FromDouble(d));
      // A double of a type that IsWhole becomes an integer only when it has no fraction and its
      // magnitude is under 9e15, so 3.0 gives 3 and 3.5 stays a Double.
      if (type.IsWhole() && std::trunc(d) == d && std::fabs(d) < 9e15)
        return Variant::FromInt64(static_cast<int64_t>(d));
      return Variant(d);
    }
    case 3: {
      const auto& s = std::get<std::string>(v);
      switch (type.kind) {
        case TypeKind::kDateTime:
          return DateOfText(s);
        case TypeKind::kDecimal:
        case TypeKind::kMoney: {
          // Money text becomes a Currency only when DecimalOfText yields a Decimal; any fallback
          // value is returned as it is.
          Variant d = DecimalOfText(s);
          if (type.kind == TypeKind::kMoney && d.Type() == VarType::kDecimal)
            return Variant::Currency(tsql::MoneyOf(d.ToDecimal()));
          return d;
        }
        case TypeKind::kFloat:
          return Variant(std::strtod(s.c_str(), nullptr));
        case TypeKind::kInt:
        case TypeKind::kBigInt:
          return Variant::FromInt64(ParseInt(s));
        default:
          return Variant(s);
      }
    }
    case 4:
      return Variant(std::get<std::vector<uint8_t>>(v));
    default: {
      const Decimal& d = std::get<Decimal>(v);
      switch (type.kind) {
        case TypeKind::kMoney:
          return Variant::Currency(tsql::MoneyOf(d));
        case TypeKind::kFloat:
          return Variant(d.ToDouble());
        case TypeKind::kText:
          return Variant(d.ToString());
        case TypeKind::kBit:
          return Variant(!d.IsZero());
        case TypeKind::kInt:
        case TypeKind::kBigInt: {
          // The whole part left by Truncate(0) becomes an int64 when it fits in that range;
          // otherwise the Decimal is kept.
          __int128 whole = d.Truncate(0).Mantissa();
          if (whole <= INT64_MAX && whole >= INT64_MIN)
            return Variant::FromInt64(static_cast<int64_t>(whole));
          return Variant(d);
        }
        default:
          return Variant(d);
      }
    }
  }
}

// Maps the engine's declared type to ADO metadata: TINYINT gives adUnsignedTinyInt, and text or
// binary without a positive precision gets the widest size.
ColumnInfo DescribeTypedColumn(const std::string& name, const tsql::SqlType& type,
                               const tsql::Value* sample) {
  ColumnInfo c;
  c.name = name;
  switch (type.kind) {
    case TypeKind::kInt:
      c.type = type.name == "SMALLINT"  ? kAdSmallInt
               : type.name == "TINYINT" ? kAdUnsignedTinyInt
                                        : kAdInteger;
      c.defined_size = 4;
      break;
    case TypeKind::kBigInt:
      c.type = kAdBigInt;
      c.defined_size = 8;
      break;
    case TypeKind::kBit:
      c.type = kAdBoolean;
      c.defined_size = 2;
      break;
    case TypeKind::kDecimal:
      c.type = kAdNumeric;
      c.defined_size = 19;
      c.precision = type.precision;
      c.numeric_scale = type.scale;
      break;
    case TypeKind::kMoney:
      c.type = kAdCurrency;
      c.defined_size = 8;
      c.precision = 19;
      c.numeric_scale = 4;
      break;
    case TypeKind::kFloat:
      c.type = kAdDouble;
      c.defined_size = 8;
      c.precision = 15;
      break;
    case TypeKind::kText:
      c.type = kAdVarWChar;
      c.defined_size = type.precision > 0 ? type.precision : 1073741823;
      break;
    case TypeKind::kDateTime:
      c.type = kAdDBTimeStamp;
      c.defined_size = 16;
      break;
    case TypeKind::kBinary:
      c.type = kAdVarBinary;
      c.defined_size = type.precision > 0 ? type.precision : 2147483647;
      break;
    case TypeKind::kUnknown: {
      // The sample's index decides the type: no sample counts as index 0 and, like a string, falls
      // through to adVarWChar with size 255.
      int index = sample ? static_cast<int>(sample->index()) : 0;
      c.type = index == 1   ? kAdInteger
               : index == 2 ? kAdDouble
               : index == 4 ? kAdVarBinary
               : index == 5 ? kAdNumeric
                            : kAdVarWChar;
      c.defined_size = index == 1 ? 4 : index == 2 ? 8 : index == 5 ? 19 : 255;
      break;
    }
  }
  return c;
}

}  // namespace rt::data::odbc
