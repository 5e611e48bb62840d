/*
 * Maps data types of the data access layer to automation value kinds, then converts a field value
 * in place to its kind and checks it. A refusal raises through RaiseFieldError. CheckFieldValue
 * first converts, then checks the length of text or byte arrays. Null, Empty and an empty byte
 * array fall through to the required check.
 */
#include "src/toolkit/field_value.h"

#include <cmath>
#include <limits>

#include "runtime/data/ado.h"
#include "runtime/lumo/lumo.h"
#include "src/toolkit/err_info.h"

namespace r7m {
namespace {

namespace ado = rt::data;

// VariantChangeType in place; false when the value does not convert.
bool ChangeKind(rt::Variant& value, int32_t kind) {
  // The conversion runs on a copy, so a failing conversion leaves `value` unchanged. Finite
  // magnitudes above the float maximum are refused. Infinities and NaN pass the test and are
  // narrowed to float.
  if (kind == kKindSingle) {
    rt::Variant as_double = value;
    if (rt::lumo::VariantChangeType(&as_double, rt::VarType::kDouble) != 0) return false;
    double d = as_double.ToDouble();
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
    value = rt::Variant(static_cast<double>(static_cast<float>(d)));
    return true;
  }
  return rt::lumo::VariantChangeType(&value, static_cast<rt::VarType>(kind)) == 0;
}

int32_t KindOf(const rt::Variant& value) { return static_cast<int32_t>(value.Type()); }

}  // namespace

int32_t AdoTypeToVarType(int32_t data_type) {
  switch (data_type) {
    case ado::kAdSmallInt:
      return 2;
    case ado::kAdInteger:
      return 3;
    case ado::kAdSingle:
      return 4;
    case ado::kAdDouble:
      return 5;
    case ado::kAdCurrency:
      return 6;
    case ado::kAdDate:
    case ado::kAdDBDate:
    case ado::kAdDBTime:
    case ado::kAdDBTimeStamp:
      return 7;
    case ado::kAdBoolean:
      return 11;
    case ado::kAdDecimal:
    case ado::kAdBigInt:
    case ado::kAdChar:
    case ado::kAdWChar:
    case ado::kAdNumeric:
    case ado::kAdVarChar:
    case ado::kAdLongVarChar:
    case ado::kAdVarWChar:
      return 8;
    case ado::kAdTinyInt:
      return 17;
    case ado::kAdBinary:
    case ado::kAdVarBinary:
    case ado::kAdLongVarBinary:
      return kKindByteArray;
    default:
      return kKindEmpty;
  }
}

void CheckFieldValue(cDataSource& data_source, const std::string& err_item, rt::Variant& value,
                     int32_t kind, int32_t size, bool required) {
  // A value that passes its checks returns early. Only values with no content reach the required
  // check below.
  if (!value.IsNull() && !value.IsEmpty()) {
    // Kind 0 (long Unicode text, identifiers and every type without a kind of its
    // own) keeps the value as given: emptying it, as the system routine would, would
    // leave such columns unwritable.
    if (kind != kKindEmpty && KindOf(value) != kind && !ChangeKind(value, kind)) {
      RaiseFieldError(data_source, kErrValueType, err_item, kValueCheckSeparator, value);
    }
    if (value.IsString()) {
      const int32_t length = rt::lumo::MeasureText(value.ToString());
      // An empty text is accepted as it is, never made Null. With size 10, a text of length 12
      // raises 10005, while size 0 accepts any length.
      if (length == 0 || size <= 0 || size >= length) return;
      RaiseFieldError(data_source, kErrValueTooLong, err_item, kValueCheckSeparator, value);
    }
    if (!value.IsBytes()) return;
    const auto count = static_cast<int64_t>(value.Bytes().size());
    // A byte array with zero elements skips both size checks and falls through, where it is
    // treated like Null.
    if (count > 0) {
      if (size <= 0 || size >= count) return;
      RaiseFieldError(data_source, kErrValueTooLong, err_item, kValueCheckSeparator, value);
    }
    // A byte array without elements counts as no value.
  }
  if (required) {
    // The separator is empty, so the help file holds only the item's text and no value.
    RaiseFieldError(data_source, kErrFieldRequired, err_item, "", value);
  }
  // A field that is not required stores Null for Null, Empty and an empty byte array alike.
  value = rt::Variant::Null();
}

}  // namespace r7m
