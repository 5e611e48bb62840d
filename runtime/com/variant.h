// The Variant of the automation world: the one value type that crosses every
// late-bound call, every recordset field and every parameter. Conversions and
// comparisons follow the automation (VB) rules the library relies on:
//  - True is -1; whole-number conversions round halves to even (CLng(2.5) = 2);
//  - text of a Double has at most 15 significant digits;
//  - "12" converts to 12, "abc" raises 13 (type mismatch), Null raises 94 where a
//    value is required, overflow raises 6;
//  - a number never equals a text in Equals/Compare.
// Thread safety: a Variant is a value; copies are independent (objects are shared
// by reference, as COM objects are).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/com/decimal.h"

namespace rt {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// The automation type numbers (VARTYPE).
enum class VarType : uint16_t {
  kEmpty = 0,
  kNull = 1,
  kInteger = 2,
  kLong = 3,
  kDouble = 5,
  kCurrency = 6,
  kDate = 7,
  kString = 8,
  kObject = 9,
  kError = 10,
  kBoolean = 11,
  kDecimal = 14,
  kByte = 17,
  kArray = 0x200C,  // array of Variants
  kBytes = 0x2011,  // array of bytes
};

// The error code that marks an omitted optional argument (DISP_E_PARAMNOTFOUND).
inline constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004);

struct CurrencyValue {
  int64_t scaled = 0;  // value times 10,000
};
struct DateValue {
  double serial = 0;  // days since 1899-12-30, time as the fraction
};
struct ErrorValue {
  int32_t code = 0;
};
struct NullValue {};
struct EmptyValue {};

class Variant;
using VariantArray = std::vector<Variant>;
using ByteArray = std::vector<uint8_t>;

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool v) : value_(v) {}
  Variant(int16_t v) : value_(v) {}
  Variant(int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(Decimal v) : value_(v) {}
  Variant(ObjectPtr v) : value_(std::move(v)) {}
  Variant(CurrencyValue v) : value_(v) {}
  Variant(DateValue v) : value_(v) {}
  Variant(VariantArray v) : value_(std::move(v)) {}
  Variant(ByteArray v) : value_(std::move(v)) {}
  Variant(uint8_t v) : value_(v) {}

  static Variant Null() { return Variant(NullValue{}); }
  static Variant Missing() { return Variant(ErrorValue{kParamNotFound}); }
  static Variant Nothing() { return Variant(ObjectPtr()); }
  static Variant Date(double serial) { return Variant(DateValue{serial}); }
  static Variant Currency(int64_t scaled) { return Variant(CurrencyValue{scaled}); }
  static Variant Error(int32_t code) { return Variant(ErrorValue{code}); }
  // A whole number as the automation runtime would hold it: Long when it fits 32 bits,
  // otherwise Double.
  static Variant FromInt64(int64_t v);

  VarType Type() const;
  bool IsEmpty() const { return std::holds_alternative<EmptyValue>(value_); }
  bool IsNull() const { return std::holds_alternative<NullValue>(value_); }
  bool IsMissing() const;
  bool IsObject() const { return std::holds_alternative<ObjectPtr>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  bool IsArray() const { return std::holds_alternative<VariantArray>(value_); }
  bool IsBytes() const { return std::holds_alternative<ByteArray>(value_); }
  bool IsNumeric() const;  // a number type, or Boolean, or Empty (as VB's IsNumeric of values)
  bool IsDate() const { return std::holds_alternative<DateValue>(value_); }

  // Conversions (CBool, CInt, CLng, CDbl, CStr, CDec, CCur, CDate). Raise 13, 94 or 6.
  bool ToBool() const;
  int16_t ToInteger() const;
  int32_t ToLong() const;
  int64_t ToInt64() const;  // whole number, halves to even
  double ToDouble() const;
  std::string ToString() const;
  Decimal ToDecimal() const;
  int64_t ToCurrencyScaled() const;
  double ToDateSerial() const;
  // The object held; raises 424 for a non-object. A Nothing reference gives nullptr.
  ObjectPtr ToObject() const;

  const VariantArray& Array() const;
  VariantArray& Array();
  const ByteArray& Bytes() const;

  // Converts to the given type as VariantChangeType does; raises on failure.
  Variant ChangeType(VarType type) const;

  // Direct access for code that switched on Type().
  const auto& Raw() const { return value_; }

 private:
  explicit Variant(NullValue v) : value_(v) {}
  explicit Variant(ErrorValue v) : value_(v) {}

  std::variant<EmptyValue, NullValue, int16_t, int32_t, double, CurrencyValue, DateValue,
               std::string, ObjectPtr, ErrorValue, bool, Decimal, uint8_t, VariantArray, ByteArray>
      value_;
};

// Comparison with the automation rules for two Variants: numbers (and Booleans,
// dates, Empty) compare numerically; texts compare binary; Empty against a text is
// the empty text; a number against a text is "less" (never equal). nullopt when
// either side is Null. Objects and arrays raise 13.
std::optional<int> Compare(const Variant& a, const Variant& b);
// True when Compare gives 0; Null on either side gives false.
bool Equals(const Variant& a, const Variant& b);

// Text of a Double as the automation runtime prints it (at most 15 significant
// digits, "1E+20", "1E-05").
std::string DoubleToText(double value);
// Parses a number written as text (spaces around allowed); nullopt when it is not one.
std::optional<double> ParseNumber(std::string_view text);

// Dates: the serial of a calendar date and time, and back.
double DateSerial(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int millisecond = 0);
// The parts of a serial to the nearest second, as the automation runtime shows a date.
void SplitDate(double serial, int* year, int* month, int* day, int* hour, int* minute,
               int* second);
// The parts of a serial to the nearest millisecond, as a database's datetime keeps it.
void SplitDate(double serial, int* year, int* month, int* day, int* hour, int* minute, int* second,
               int* millisecond);
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (time only when it is not midnight).
std::string DateToText(double serial);
// Parses "YYYY-MM-DD", "YYYY/MM/DD", optionally with " HH:MM[:SS[.fff]]" or "T"; the
// fraction of a second is kept to the nearest millisecond.
std::optional<double> ParseDate(std::string_view text);

}  // namespace rt
