/*
 * Converts between Variants and the values the dialect engine binds and reads, led by a
 * tsql::SqlType. ToEngineValue turns a Variant into the value bound for a parameter. ToVariant
 * turns a stored or computed value back into a Variant, with FromNumber and FromDecimal handling
 * doubles and decimals by column kind. DescribeColumn gives a column's ADO type and sizes, using a
 * sample value when the kind is unknown. Dates are bound as canonical text; integer and real date
 * values read back are shifted by 2.0 into a Date serial.
 */
#include "runtime/data/sqlite/values.h"

#include <cmath>

#include "runtime/data/sqlite/functions.h"
#include "runtime/tsql/values.h"

namespace rt::data::sqlite {

using tsql::TypeKind;

// A decimal as the engine holds one: a whole number as an integer, one of up to 15
// significant digits as a real (its shortest text is the decimal), a longer one as its
// text, which decimal columns and the decimal functions read exactly.
tsql::Value EngineDecimal(const Decimal& value) {
  Decimal d = value.Normalized();
  // Only a whole number strictly inside ±2^62 becomes an integer. For example, 120 is bound as
  // 120, 12.50 normalizes to 12.5 and is bound as the double 12.5, and a value of 20 significant
  // digits is bound as its text.
  if (d.Scale() == 0 && d.Mantissa() < (static_cast<__int128>(1) << 62) &&
      d.Mantissa() > -(static_cast<__int128>(1) << 62)) {
    return static_cast<int64_t>(d.Mantissa());
  }
  if (d.Digits() <= 15) return d.ToDouble();
  return d.ToString();
}

tsql::Value ToEngineValue(const Variant& v) {
  switch (v.Type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return std::monostate{};
    case VarType::kBoolean:
      // Booleans bind as 1 or 0. Types not listed fall to the default case and bind as their text.
      return static_cast<int64_t>(v.ToBool() ? 1 : 0);
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kByte:
      return static_cast<int64_t>(v.ToLong());
    case VarType::kDouble:
      return v.ToDouble();
    case VarType::kCurrency:
    case VarType::kDecimal:
      return EngineDecimal(v.ToDecimal());
    case VarType::kDate:
      return CanonicalDateFromSerial(v.ToDateSerial());
    case VarType::kString: {
      // A text written like a date is bound in the one stored form of dates, as the
      // engine writes date literals, so that it compares with stored dates.
      std::string text = v.ToString();
      // Only a text that LooksLikeDateLiteral accepts is rewritten, into the canonical date text.
      // Any other text is bound unchanged.
      if (tsql::LooksLikeDateLiteral(text)) return *tsql::CanonicalDate(text);
      return text;
    }
    case VarType::kBytes:
      return v.Bytes();
    default:
      return v.ToString();
  }
}

namespace {

Variant FromNumber(double d, const tsql::SqlType& type) {
  switch (type.kind) {
    case TypeKind::kDecimal: {
      Decimal dec = Decimal::FromDouble(d);
      // A negative scale leaves the decimal as read. Otherwise it is rounded only when it is finer
      // than the column's scale, and never padded.
      if (type.scale >= 0 && dec.Scale() > type.scale) dec = dec.Round(type.scale);
      return Variant(dec);
    }
    case TypeKind::kMoney:
      return Variant::Currency(tsql::MoneyOf(d));
    case TypeKind::kDateTime:
      // A real in a datetime column gets the same 2.0 shift as an integer one.
      return Variant::Date(d + 2.0);
    default:
      return Variant(d);
  }
}

// A decimal read back: at its column's scale, as money, or (type unknown) as the number
// SQLite would have given: an integer when whole, a double when 15 digits hold it.
Variant FromDecimal(const Decimal& d, const tsql::SqlType& type) {
  switch (type.kind) {
    case TypeKind::kDecimal:
      return Variant(type.scale >= 0 && d.Scale() > type.scale ? d.Round(type.scale) : d);
    case TypeKind::kMoney:
      return Variant::Currency(tsql::MoneyOf(d));
    case TypeKind::kFloat:
      return Variant(d.ToDouble());
    default: {
      Decimal n = d.Normalized();
      // With an unknown type, a whole number of up to 18 digits comes back as an integer. For
      // example, "1.50" normalizes to 1.5 and comes back as a double, and a whole number of 21
      // digits stays a Decimal.
      if (n.Scale() == 0 && n.Digits() <= 18) {
        return Variant::FromInt64(static_cast<int64_t>(n.Mantissa()));
      }
      if (n.Digits() <= 15) return Variant(n.ToDouble());
      return Variant(n);
    }
  }
}

}  // namespace

Variant ToVariant(const tsql::Value& v, const tsql::SqlType& type) {
  // The cases follow the value's alternative index: 0 is null, 1 is int64, 2 is double, 3 is text,
  // and 5 is Decimal. Every other index is read as bytes.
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
        case TypeKind::kDateTime:
          return Variant::Date(static_cast<double>(i) + 2.0);
        case TypeKind::kText:
          return Variant(std::to_string(i));
        default:
          return Variant::FromInt64(i);
      }
    }
    case 2: {
      double d = std::get<double>(v);
      if (type.kind == TypeKind::kText) return Variant(DoubleToText(d));
      // A whole-typed column gives an integer only for an integral double below 9e15 in magnitude.
      // For example, 42.0 gives 42, while 42.5 goes on to FromNumber.
      if (type.IsWhole() && std::trunc(d) == d && std::fabs(d) < 9e15) {
        return Variant::FromInt64(static_cast<int64_t>(d));
      }
      return FromNumber(d, type);
    }
    case 3: {
      const auto& s = std::get<std::string>(v);
      if (type.kind == TypeKind::kDateTime) {
        // A datetime text that ParseDate rejects is not in the numeric set below, so it comes back
        // as a String.
        if (auto serial = ParseDate(s)) return Variant::Date(*serial);
      }
      // Decimal columns hold the decimal's text; the decimal functions give a long
      // result as text too.
      if (type.kind == TypeKind::kDecimal || type.kind == TypeKind::kMoney ||
          type.kind == TypeKind::kFloat || type.kind == TypeKind::kUnknown) {
        // With an unknown type, only text that IsNumberForm accepts is parsed. Text such as "abc"
        // stays a String.
        if (type.kind != TypeKind::kUnknown || IsNumberForm(s)) {
          if (auto d = Decimal::Parse(s)) return FromDecimal(*d, type);
        }
      }
      return Variant(s);
    }
    case 5:
      return FromDecimal(std::get<Decimal>(v), type);
    default:
      return Variant(std::get<std::vector<uint8_t>>(v));
  }
}

ColumnInfo DescribeColumn(const std::string& name, const tsql::SqlType& type,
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
      c.type = type.name == "CHAR" || type.name == "VARCHAR" || type.name == "TEXT" ? kAdVarChar
                                                                                    : kAdVarWChar;
      // A text without a length reports 1073741823, and a binary column without one reports
      // 2147483647.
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
      // With an unknown kind, an integer sample gives adInteger, and a double sample or a
      // number-form text gives adDouble. A bytes sample gives adVarBinary. No sample, other text,
      // or a Decimal sample gives adVarWChar with size 255.
      int index = sample ? static_cast<int>(sample->index()) : 0;
      if (index == 3 && IsNumberForm(std::get<std::string>(*sample))) index = 2;
      c.type = index == 1   ? kAdInteger
               : index == 2 ? kAdDouble
               : index == 4 ? kAdVarBinary
                            : kAdVarWChar;
      c.defined_size = index == 1 ? 4 : index == 2 ? 8 : 255;
      break;
    }
  }
  return c;
}

}  // namespace rt::data::sqlite
